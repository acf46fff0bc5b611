#include "ui/SearchPanel.h"

#include "platform/PanelSurface.h"
#include "ui/Theme.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QHideEvent>
#include <QMouseEvent>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>

namespace velkarin {

namespace {

// How long after a menu closed the compositor's refocusing is awaited.
constexpr qint64 popupGraceMs = 500;

} // namespace

SearchPanel::SearchPanel(QWidget *content, QWidget *parent)
    : SearchPanel(content, PanelSurface::create(), parent)
{
}

SearchPanel::SearchPanel(QWidget *content, std::unique_ptr<PanelSurface> surface, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
    , m_content(content)
    , m_surface(std::move(surface))
{
    // A screen-sized window keeps its screen-sized buffers (several MiB each,
    // far more on a large HiDPI screen) while hidden: it is let go a while
    // after a hide, and Qt makes a new one at the next show. Not at once: a
    // URL just opened reaches the browser only once the window's activation
    // token came. One timer: a show in between cancels it, a new hide restarts it.
    m_release.setObjectName(QStringLiteral("windowRelease"));
    m_release.setSingleShot(true);
    m_release.setInterval(releaseAfterHide);
    connect(&m_release, &QTimer::timeout, this, [this] {
        if (!isVisible())
            destroy();
    });
    setObjectName(QStringLiteral("searchPanel"));
    setWindowTitle(QStringLiteral("Velkarin"));
    setAttribute(Qt::WA_TranslucentBackground);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The window follows the content's size: no transparent band below a
    // short empty state, and a fixed size keeps tiling compositors floating it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(content);
}

SearchPanel::~SearchPanel()
{
    // The surface's own objects go before the window's surface does.
    if (isVisible() && windowHandle())
        m_surface->hiding(windowHandle());
}

QPoint SearchPanel::placement(const QRect &available, const QSize &panel)
{
    const double midX = available.x() + available.width() / 2.0;
    const double midY = available.y() + available.height() / 2.0;
    return QPoint(qRound(midX - panel.width() / 2.0),
                  qRound(midY - panel.height() / 2.0 - raiseAboveCentre));
}

void SearchPanel::present()
{
    m_release.stop();
    // A hand-over still waiting belongs to the visit before this one.
    ++m_visit;
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!m_staged && m_surface->coversOutput() && screen)
        stage(screen);
    // A hidden window kept for a moment may not suit this show (another output).
    if (!isVisible() && windowHandle() && !m_surface->canReuse(windowHandle(), screen))
        destroy();
    if (m_surface->needsRole() && (!windowHandle() || windowHandle() != m_roleWindow)) {
        create(); // the role is given before the window's first show
        if (screen)
            setScreen(screen);
        m_roleWindow = windowHandle();
        m_surface->giveRole(windowHandle());
    }
    // Lay out first, so the placement uses the size about to be shown.
    if (layout())
        layout()->activate();
    if (m_staged && screen) {
        setFixedSize(screen->geometry().size());
        m_content->move(placement(QRect(QPoint(0, 0), screen->availableGeometry().size()), m_content->size()));
        show();
        updateMask();
        m_surface->shown(windowHandle(), screen->geometry().topLeft());
        raise();
        activateWindow();
        return;
    }
    const QPoint at = screen ? placement(screen->availableGeometry(), size()) : pos();
    if (screen)
        move(at);
    show();
    // Where the compositor places windows, it may let us say where.
    m_surface->shown(windowHandle(), at);
    raise();
    activateWindow();
}

void SearchPanel::setVisible(bool visible)
{
    // While the window's surface still exists: Qt destroys it as the window hides.
    if (!visible && isVisible() && windowHandle())
        m_surface->hiding(windowHandle());
    QWidget::setVisible(visible);
}

void SearchPanel::afterHandOver(const std::function<void()> &then)
{
    if (!isVisible() || !windowHandle()) {
        then();
        return;
    }
    // Shown again before the hand-over ended: it must not end the new visit.
    m_surface->afterHandOver(windowHandle(), [self = QPointer<SearchPanel>(this), visit = m_visit, then] {
        if (self && self->m_visit == visit)
            then();
    });
}

void SearchPanel::stage(QScreen *screen)
{
    // The window covers the screen, transparent, and the panel sits inside
    // it where we put it. Unless all of it takes input, only the panel does
    // (the window's mask is its input region): clicks beside it reach what
    // lies beneath (see updateMask).
    m_staged = true;
    delete layout();
    m_content->setParent(this);
    m_content->installEventFilter(this);
    setFixedSize(screen->geometry().size());
}

bool SearchPanel::eventFilter(QObject *watched, QEvent *event)
{
    // The panel's own size follows its content; the input region follows the panel.
    if (watched == m_content && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        updateMask();
    return QWidget::eventFilter(watched, event);
}

void SearchPanel::setClippedToShape(bool clipped)
{
    if (clipped == m_clipped)
        return;
    m_clipped = clipped;
    updateMask();
}

void SearchPanel::updateMask()
{
    if (m_staged && m_surface->takesInputEverywhere()) {
        // The whole window takes input: a click beside the panel lands here.
        if (windowHandle())
            windowHandle()->setMask({});
        return;
    }
    if (!m_clipped && !m_staged) {
        clearMask();
        return;
    }
    const QRect shown = m_staged ? m_content->geometry() : rect();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(shown), Theme::cornerRadius, Theme::cornerRadius);
    const QRegion region(shape.toFillPolygon().toPolygon());
    if (!m_staged) {
        setMask(region);
        return;
    }
    // Only the input region: a widget mask would also clip painting, and the
    // place the panel leaves on a drag would keep its old pixels.
    if (windowHandle())
        windowHandle()->setMask(region);
}

void SearchPanel::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    if (m_staged && !event->spontaneous())
        m_release.start();
}

void SearchPanel::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_clipped || m_staged)
        updateMask();
}

bool SearchPanel::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowDeactivate:
        // A compositor-run move may take the keyboard focus while it lasts, and
        // a menu of ours holds it while it is open; neither is the user leaving.
        if (m_systemMove || QApplication::activePopupWidget())
            break;
        if (m_popupClosed.isValid() && m_popupClosed.elapsed() < popupGraceMs) {
            QTimer::singleShot(0, this, [this] {
                if (isVisible())
                    activateWindow();
            });
            break;
        }
        Q_EMIT resigned();
        break;
    case QEvent::WindowActivate:
    case QEvent::Enter:
        m_systemMove = false;
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void SearchPanel::popupClosed()
{
    m_popupClosed.start();
}

void SearchPanel::mousePressEvent(QMouseEvent *event)
{
    // Presses that no child took land on the background: drag the panel.
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (m_staged && m_surface->takesInputEverywhere() && !m_content->geometry().contains(event->position().toPoint())) {
        // Beside the panel, on the window that covers the screen: the
        // user is done with it, as when another window is clicked elsewhere.
        Q_EMIT resigned();
        return;
    }
    if (m_staged) {
        // The panel moves inside the window that covers the screen.
        m_dragging = true;
        m_dragOffset = event->position().toPoint() - m_content->pos();
        return;
    }
    if (m_surface->drag() == PanelSurface::Drag::Itself) {
        // Move it ourselves: the window manager's move grabs the keyboard,
        // which deactivates the panel, and a plain click would do the same.
        m_dragging = true;
        m_dragOffset = event->globalPosition().toPoint() - pos();
        return;
    }
    if (windowHandle())
        m_systemMove = windowHandle()->startSystemMove();
}

void SearchPanel::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging && m_staged && (event->buttons() & Qt::LeftButton)) {
        const QRect inside = rect().adjusted(0, 0, -m_content->width(), -m_content->height());
        const QPoint to = event->position().toPoint() - m_dragOffset;
        m_content->move(std::clamp(to.x(), inside.left(), inside.right()),
                        std::clamp(to.y(), inside.top(), inside.bottom()));
        event->accept();
        return;
    }
    if (m_dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - m_dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void SearchPanel::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && m_dragging) {
        m_dragging = false;
        event->accept();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace velkarin
