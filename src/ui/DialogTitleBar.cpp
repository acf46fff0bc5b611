/*
 * Builds a frameless dialog's title bar as a child widget and keeps it fitted by watching the
 * dialog's events. The constructor strips the native frame, reserves space through the dialog's
 * top margin and installs the bar as an event filter. From then on, resizes, title changes and
 * shows pass through follow(), which places the bar and its close button, while the dialog's paint
 * events also draw its outline.
 */
#include "ui/DialogTitleBar.h"

#include "ui/Theme.h"

#include <QAbstractButton>
#include <QDialog>
#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace velkarin {

namespace {

constexpr int barHeight = 38;
constexpr int buttonSize = 24;

// A round button with a cross, drawn at the screen's own resolution.
class CloseButton final : public QAbstractButton
{
public:
    explicit CloseButton(QWidget *parent)
        : QAbstractButton(parent)
    {
        setFixedSize(buttonSize, buttonSize);
        setFocusPolicy(Qt::NoFocus); // Escape closes a dialog from the keyboard
        setAccessibleName(tr("Close"));
        setToolTip(tr("Close"));
        // Repaints as the pointer enters or leaves, which the underMouse() shade in paintEvent
        // depends on.
        setAttribute(Qt::WA_Hover);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor text = palette().color(QPalette::WindowText);
        const qreal opacity = isDown() ? 0.22 : underMouse() ? 0.14 : 0.08;
        painter.setPen(Qt::NoPen);
        painter.setBrush(Theme::withOpacity(text, opacity));
        painter.drawEllipse(QRectF(rect()));
        QPen pen(text, 1.5);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // QRectF gives the true middle, (12, 12) for a 24-pixel button; QRect::center() would
        // round to (11, 11) and set the cross off centre.
        const QPointF centre = QRectF(rect()).center();
        const qreal arm = 3.5;
        painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
        painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
    }
};

} // namespace

DialogTitleBar::DialogTitleBar(QDialog *dialog)
    : QWidget(dialog)
    , m_dialog(dialog)
{
    // Changing the flags hides a window that is already showing, so build the bar before the
    // dialog is shown.
    m_dialog->setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    QMargins margins = m_dialog->contentsMargins();
    // Added to the margin already there; a second bar on the same dialog would push its content
    // down by another 38 pixels.
    margins.setTop(margins.top() + barHeight);
    m_dialog->setContentsMargins(margins);
    auto *close = new CloseButton(this);
    connect(close, &QAbstractButton::clicked, m_dialog, &QWidget::close);
    m_dialog->installEventFilter(this);
    follow();
}

void DialogTitleBar::follow()
{
    setGeometry(0, 0, m_dialog->width(), barHeight);
    // With a 38-pixel bar and a 24-pixel button the gap is 7 on the top, bottom and right: in a
    // dialog 400 wide the button stands at (369, 7).
    if (auto *close = findChild<QAbstractButton *>())
        close->move(width() - close->width() - (barHeight - buttonSize) / 2, (barHeight - buttonSize) / 2);
    raise();
    // A new title leaves the geometry as it was, so the repaint has to be asked for.
    update();
}

bool DialogTitleBar::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_dialog)
        return false;
    switch (event->type()) {
    case QEvent::Resize:
    case QEvent::WindowTitleChange:
    case QEvent::Show:
        follow();
        break;
    case QEvent::Paint: {
        // The outline, under the dialog's children: the layout's margins keep them off the edge.
        QPainter painter(m_dialog);
        painter.setPen(Theme::withOpacity(Theme::primary(m_dialog->palette()), 0.25));
        painter.drawRect(QRectF(m_dialog->rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        break;
    }
    default:
        break;
    }
    // Only observes: the dialog still handles each event itself, after the bar has.
    return false;
}

void DialogTitleBar::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(Theme::separator(palette()));
    painter.drawLine(QPointF(1, height() - 0.5), QPointF(width() - 1, height() - 0.5));
    QFont font = this->font();
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(palette().color(QPalette::WindowText));
    const int side = barHeight; // room for the close button, on both sides so the title stays centred
    // At 400 wide this leaves 324 pixels for the title; a longer one is elided. The bottom pixel
    // is kept for the separator.
    const QRect room = rect().adjusted(side, 0, -side, -1);
    painter.drawText(room, Qt::AlignCenter,
                     painter.fontMetrics().elidedText(m_dialog->windowTitle(), Qt::ElideRight, room.width()));
}

void DialogTitleBar::mousePressEvent(QMouseEvent *event)
{
    // The window handle is null until the native window has been created.
    if (event->button() == Qt::LeftButton && m_dialog->windowHandle())
        m_dialog->windowHandle()->startSystemMove();
}

} // namespace velkarin
