#pragma once

#include <QWidget>

class QScreen;

namespace velkarin {

// The floating search window: frameless, translucent (the hosted view paints
// its own rounded background), above ordinary windows, focused on show.
// It reports losing focus; its owner decides to hide it.
class SearchPanel : public QWidget
{
    Q_OBJECT

public:
    static constexpr int panelWidth = 600;
    static constexpr int panelHeight = 460;
    static constexpr int raiseAboveCentre = 120;

    explicit SearchPanel(QWidget *content, QWidget *parent = nullptr);

    // Centred horizontally on the available area of `screen`, 120 above its
    // vertical centre (Qt's y axis grows downward).
    static QPoint placement(const QRect &available, const QSize &panel);

    // Places the panel on the screen under the pointer, shows, raises and activates it.
    void present();

Q_SIGNALS:
    // The panel stopped being the active window (another window or the
    // desktop was clicked, or one of our dialogs took focus).
    void resigned();

protected:
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};

} // namespace velkarin
