#pragma once

#include <QElapsedTimer>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <QWidget>

#include <functional>
#include <memory>

class QScreen;

namespace velkarin {

class PanelSurface;

// The floating search window: frameless, translucent (the hosted view paints
// its own rounded background), above ordinary windows, focused on show, and
// exactly as large as what it shows. It reports losing focus; its owner
// decides to hide it. A press on its background drags it.
class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int raiseAboveCentre = 120;

    // How long a hidden panel that covers the screen keeps its window.
    static constexpr std::chrono::milliseconds releaseAfterHide{3000};

    // The window lives on this desktop as PanelSurface::create() decides.
    explicit SearchPanel(QWidget *content, QWidget *parent = nullptr);
    // The window lives as `surface` decides.
    SearchPanel(QWidget *content, std::unique_ptr<PanelSurface> surface, QWidget *parent = nullptr);
    ~SearchPanel() override;

    // Centred horizontally on the available area of `screen`, 120 above its
    // vertical centre (Qt's y axis grows downward).
    static QPoint placement(const QRect &available, const QSize &panel);

    // Places the panel on the screen under the pointer, shows, raises and activates it.
    void present();

    // Where nothing composites translucent windows (no compositing manager
    // runs), their transparent parts show black: clip the window to the
    // rounded panel instead, which also lets clicks beside the corners through.
    void setClippedToShape(bool clipped);
    bool isClippedToShape() const { return m_clipped; }

    // A menu of ours over the panel has just closed. Some compositors
    // then hand the keyboard to another window: the panel takes it back instead
    // of reporting that the user left it.
    void popupClosed();

    // Runs `then` once a URL just opened from the panel has gone to the
    // browser, which may need the panel's window until then.
    void afterHandOver(const std::function<void()> &then);

    void setVisible(bool visible) override;

Q_SIGNALS:
    // The panel stopped being the active window (another window or the
    // desktop was clicked, or one of our dialogs took focus).
    void resigned();

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void updateMask();
    void stage(QScreen *screen);

    QWidget *m_content;
    std::unique_ptr<PanelSurface> m_surface;
    // The window covers the screen with the panel inside it.
    bool m_staged = false;
    // The window whose surface was given its role; each new window gets it
    // anew (a hidden staged panel lets its window go).
    QPointer<QWindow> m_roleWindow;
    // Lets a hidden staged panel's window go; stopped when the panel shows.
    QTimer m_release{this};
    // Counts the shows, so that what was asked for in one visit does not act on the next.
    quint64 m_visit = 0;
    bool m_clipped = false;
    // A drag we carry out ourselves: the offset of the pointer from the window's corner.
    bool m_dragging = false;
    QPoint m_dragOffset;
    // A drag the compositor carries out; it may take the keyboard focus meanwhile.
    bool m_systemMove = false;
    // When a menu of ours closed; a deactivation right after it is the compositor's, not the user's.
    QElapsedTimer m_popupClosed;
};

} // namespace velkarin
