#pragma once

#include <QObject>

#include <functional>

namespace velkarin {

// Whether a desktop's tray (a StatusNotifierItem host) is registered on the
// session bus, and word when one comes. Qt picks its tray protocol once, at the
// first tray icon, and never looks again: an icon made before the desktop's
// tray is up stays unseen on Wayland, where no other tray protocol exists.
class TrayHost final : public QObject
{
    Q_OBJECT

public:
    explicit TrayHost(QObject *parent = nullptr);

    // Runs `then` once a tray icon made now would be seen: at once on X11
    // (Qt falls back to the X tray protocol, whose icon docks by itself
    // whenever a tray appears), on Wayland once a host has registered (at
    // once if one already has). Nothing once `context` is gone.
    static void whenUsable(QObject *context, const std::function<void()> &then);

    // Asks the watcher now (a short blocking call).
    bool isRegistered() const;

Q_SIGNALS:
    // A host has registered, possibly with a watcher that came only now.
    void registered();

private Q_SLOTS:
    void onHostRegistered();
};

} // namespace velkarin
