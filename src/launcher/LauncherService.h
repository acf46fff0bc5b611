#pragma once

#include "core/Item.h"
#include "core/ItemLinks.h"
#include "core/LauncherQuery.h"
#include "core/Sites.h"

#include <QDBusConnection>
#include <QObject>
#include <QUrl>

#include <functional>

namespace velkarin {

// The running instance's catalogue and ranking, served to the desktop's
// launchers on the session bus: GNOME Shell's search provider, KRunner, and
// `velkarin --search` / `--open`. One object, one interface per caller; every
// caller gets Search::filter over the same catalogue, and no network request.
// GUI thread.
class LauncherService : public QObject
{
    Q_OBJECT

public:
    struct Hooks {
        // The catalogue in hand, as the panel shows it; read on every call.
        std::function<const ShownCatalogue &()> catalogue;
        // Shows the panel with `query` typed in.
        std::function<void(const QString &query)> showPanel;
        // Opens a URL the way the panel opens a row (it checks it again).
        std::function<void(const QUrl &url)> open;
        // Copies text to the clipboard.
        std::function<void(const QString &text)> copy;
        // Whether copy works while another program has the keyboard (a launcher's action).
        std::function<bool()> canCopy;
        // The GitHub web base: only its pages are offered or opened.
        QUrl webBase;
        // With several accounts, each one's web base (read on every call);
        // where unset, webBase alone.
        std::function<Sites()> sites;
    };

    explicit LauncherService(Hooks hooks, QObject *parent = nullptr);

    // The web bases items may lead to, now.
    Sites sites() const { return m_hooks.sites ? m_hooks.sites() : Sites(m_hooks.webBase); }

    // Where the interfaces live, under the app id's bus name.
    static QString objectPath();

    // Exports the object with its interfaces; do it before the bus name is
    // owned, so that a call that started the app finds them. A failure is
    // logged: the app runs on, without the launchers.
    void registerOn(QDBusConnection bus);

    // The ranked, bounded results for a query (see LauncherQuery::rank).
    QList<LauncherQuery::Match> rank(const QString &query) const;
    // The catalogue's item with this URL (a launcher's result id), if any.
    const Item *find(const QString &url) const;
    // Opens an item of the catalogue, by URL; false when there is none.
    bool openItem(const QString &url);
    // Opens any page the panel would open; false when the rule refuses it.
    bool openPage(const QString &url);
    // Opens a page of a catalogue item (its issues, say); false when there is
    // no such item or the page is not one of its kind's.
    bool openItemPage(const QString &url, ItemLinks::Page page);
    bool copyUrl(const QString &url);
    bool canCopy() const { return !m_hooks.canCopy || m_hooks.canCopy(); }
    void showPanel(const QString &query);

    // LauncherQuery::list over the catalogue.
    QList<LauncherQuery::Match> list(const QString &query) const;

private:
    Hooks m_hooks;
};

} // namespace velkarin
