#include "SearchPanel.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWindow>

namespace velkarin {

SearchPanel::SearchPanel(QWidget *content, QWidget *parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("searchPanel"));
    setWindowTitle(QStringLiteral("Velkarin"));
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(panelWidth, panelHeight);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content, 0, Qt::AlignTop | Qt::AlignHCenter);

    auto *quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, qApp, &QCoreApplication::quit);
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
    QScreen *screen = QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(placement(screen->availableGeometry(), size()));
    show();
    raise();
    activateWindow();
}

bool SearchPanel::event(QEvent *event)
{
    if (event->type() == QEvent::WindowDeactivate)
        Q_EMIT resigned();
    return QWidget::event(event);
}

void SearchPanel::mousePressEvent(QMouseEvent *event)
{
    // Presses that no child took land on the background: drag the panel.
    if (event->button() == Qt::LeftButton && windowHandle()) {
        windowHandle()->startSystemMove();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace velkarin
