#pragma once

#include <QObject>

#include <chrono>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace velkarin {

// The tray icon and its menu, the application's permanent presence. Where the
// desktop has no tray, the same menu is offered on right-click in the panel.
class StatusMenu : public QObject
{
    Q_OBJECT

public:
    // `iconName` is the installed symbolic icon's theme name.
    explicit StatusMenu(const QString &iconName, QObject *parent = nullptr);
    ~StatusMenu() override;

    // How long a tray may take to appear before the log says there is none.
    static constexpr std::chrono::seconds trayGrace{30};

    // Shows the tray icon, at once or once the desktop's tray is up (where
    // Qt has no tray protocol to fall back to); logs one line (velkarin.tray)
    // when there is still none after trayGrace.
    void showTrayIcon();

    // Hands the tray host the icon again: hosts that draw the themed name in
    // their own colours draw it anew (Plasma after a colour-scheme change).
    void refreshIcon();

    // The menu's first entry.
    void setStatusLine(const QString &text);
    QString statusLine() const;
    void setToolTip(const QString &text);
    QString toolTip() const { return m_toolTip; }
    // A notification from the tray icon; nothing where no icon is shown.
    void notify(const QString &text);
    // The global hot key beside "Search repos & orgs", as the desktop names
    // it; empty while none is bound.
    void setHotKeyText(const QString &combination);
    // "Set up Ctrl+Super+G…": offered where the desktop gave us no shortcut
    // but can keep one of its own for us (GNOME). Hidden until then.
    void setHotKeySetupOffered(bool offered);

    QMenu *menu() const { return m_menu; }
    // "Quit Velkarin" with its Ctrl+Q: our other windows add it, so the key
    // quits from each of them through this one action.
    QAction *quitAction() const { return m_quit; }

Q_SIGNALS:
    // "Search repos & orgs", or a plain click on the tray icon.
    void searchRequested();
    void refreshRequested();
    void setTokenRequested();
    void clearTokenRequested();
    // "Accounts…": the window that lists the accounts.
    void accountsRequested();
    void checkForUpdatesRequested();
    void setUpHotKeyRequested();
    void quitRequested();

private:
    void makeTrayIcon();
    bool trayShown() const;

    QString m_iconName;
    QString m_toolTip = QStringLiteral("Velkarin");
    QMenu *m_menu;
    QAction *m_info;
    QAction *m_quit;
    QAction *m_search;
    QAction *m_setUpHotKey;
    QSystemTrayIcon *m_tray = nullptr;
};

} // namespace velkarin
