#pragma once

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>

class QWindow;

namespace velkarin {

// Waits until a URL just opened from a window has gone to the browser. On
// Wayland Qt (6.6 and later) starts the browser only once the compositor has
// given the focused window an activation token (xdg_activation_v1), which
// lets the browser take the focus; a window that goes first (a layer surface
// is destroyed as it hides) loses the request, and nothing opens. So: until
// the token came, or at most `limit` where none comes (an older Qt, which
// asks for none; a compositor that never answers).
class ActivationHandOver final : public QObject
{
    Q_OBJECT

public:
    // How long at most, where no token comes. Generous: the wait normally ends
    // with the token, within a round trip, and a compositor under load may
    // take a while (the fixed 300 ms of old lost the URL then).
    static constexpr std::chrono::milliseconds defaultLimit{2000};

    // Runs `then` once `window`'s next activation token was made, or after
    // `limit`; once, and not at all if `window` goes first.
    static void start(QWindow *window, std::function<void()> then, std::chrono::milliseconds limit = defaultLimit);

    // The same with the object that announces the token: the platform window
    // (Qt's own Wayland window, through its signal xdgActivationTokenCreated).
    // Null, or without that signal: only the limit ends the wait.
    ActivationHandOver(QObject *tokenSource, QObject *context, std::function<void()> then,
                       std::chrono::milliseconds limit);

private Q_SLOTS:
    void finish();

private:
    std::function<void()> m_then;
    QTimer m_limit;
};

} // namespace velkarin
