#pragma once

#include "core/Item.h"
#include "core/ItemLinks.h"
#include "core/ShownCatalogue.h"
#include "core/Sites.h"

#include <QHash>
#include <QObject>
#include <QStringList>
#include <QUrl>
#include <QString>
#include <functional>
#include <optional>

namespace velkarin {

// A line under the results about what the catalogue is missing, with an
// optional link to where the user can act on it.
struct PanelNote {
    // What the note's link does: open `link`, set up the desktop's shortcut,
    // or ask the desktop for the hot key again.
    enum class Action { OpenLink, SetUpHotKey, AskForHotKeyAgain, OpenAccounts };

    QString text;
    QUrl link; // empty: no link (with OpenLink)
    QString linkText;
    Action action = Action::OpenLink;

    friend bool operator==(const PanelNote &, const PanelNote &) = default;
};

// The one view model behind the search panel. Every setter of an observable
// property notifies, also when the new value equals the old one: observers
// redraw from the values and decide themselves whether something changed.
// GUI thread only.
class SearchVM : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY queryChanged)
    Q_PROPERTY(qint64 selected READ selected WRITE setSelected NOTIFY selectedChanged)
    Q_PROPERTY(qint64 focusTick READ focusTick WRITE setFocusTick NOTIFY focusTickChanged)
    Q_PROPERTY(bool hasToken READ hasToken WRITE setHasToken NOTIFY hasTokenChanged)

public:
    explicit SearchVM(QObject *parent = nullptr);

    const QString &query() const { return m_query; }
    void setQuery(const QString &query);

    // At most Search::resultCap items, best first.
    const Items &results() const { return m_results; }
    void setResults(Items results);

    // Index into results() of the highlighted row.
    qint64 selected() const { return m_selected; }
    void setSelected(qint64 selected);

    // Raised by one each time the panel opens; the view then focuses its field.
    qint64 focusTick() const { return m_focusTick; }
    void setFocusTick(qint64 tick);

    bool hasToken() const { return m_hasToken; }
    void setHasToken(bool hasToken);

    // What may be found, in catalogue order (the catalogue less what the
    // settings hide); not observable.
    const Items &all() const { return m_shown.items(); }
    // The catalogue as shown under the settings: what the launchers rank too.
    const ShownCatalogue &shown() const { return m_shown; }
    // How many of the results, from the top, are the recently opened items
    // heading an empty query; set with the results.
    qsizetype recentCount() const { return m_recentCount; }

    // Replaces the catalogue and ranks it against the current query, which stays.
    void setItems(Items items);
    void setCatalogue(ShownCatalogue shown);
    // results <- filter(all, query), selected <- 0. The view calls this when the
    // query really changed; assigning the query alone does not re-rank.
    void refilter();
    // Moves the highlight by delta, clamped to the results; no wrap-around.
    // With no results nothing happens and nothing is notified.
    void move(qint64 delta);
    // Opens the highlighted item in the browser and then calls onClose. Only
    // what ItemUrl::isOpenable allows for the web base is opened: a tampered
    // cache or a hostile server must not get us to launch files, other
    // handlers or pages elsewhere.
    void openSelected();

    // Notes for the footer, in the order shown; not observable through a property.
    const QList<PanelNote> &notes() const { return m_notes; }
    // Notifies only when the notes change: the panel resizes to fit them.
    void setNotes(QList<PanelNote> notes);
    // Opens a note's link under the same rule as the items, then calls onClose.
    void openLink(const QUrl &url);

    // What Ctrl+C and Ctrl+Shift+C copy of the highlighted item.
    enum class Copy { Url, CloneHttps, CloneSsh };
    // The text `what` gives for the highlighted item; empty when it has none
    // (an organisation's clone command, an item the openable rule refuses).
    QString copyText(Copy what) const;
    // Hands copyText(what) to onCopy; says whether there was anything to copy.
    bool copySelected(Copy what);

    // What the action list offers for the highlighted item (Tab in the panel).
    struct ItemAction {
        enum class Kind { OpenPage, CopyUrl, CopyCloneHttps, CopyCloneSsh, NoteLink };
        QString label;
        Kind kind = Kind::OpenPage;
        ItemLinks::Page page = ItemLinks::Page::Open;
        int note = -1; // NoteLink: index into notes()
    };
    // The actions of the highlighted item, and a note's link last while one is
    // shown; open while not empty.
    const QList<ItemAction> &actions() const { return m_actions; }
    bool actionsOpen() const { return !m_actions.isEmpty(); }
    qint64 actionSelected() const { return m_actionSelected; }
    // The actions of result `row`; empty when it has none.
    QList<ItemAction> actionsFor(qint64 row) const;
    // Opens the list for the highlighted item; false when it has no actions.
    bool openActions();
    // Back to the results, with the query and the highlight as they were.
    void closeActions();
    void moveAction(qint64 delta);
    // The first action whose label starts with `typed` (the letters typed in
    // a row); failing that, the next one after the highlight starting with its last letter.
    void jumpToAction(const QString &typed);
    // Runs the highlighted action: a page opens (and the panel closes), a
    // copy goes to onCopy. Returns what was copied, in words ("Copied the
    // URL"), or nothing when it was not a copy.
    QString runAction();
    // Runs `action` (one of actionsFor(selected())) as runAction() does.
    QString run(const ItemAction &action);

    // " #N" at the end of a query: the issue or pull request N of the best
    // repository for the rest. Nothing when the query does not end so.
    struct Reference {
        QString rest;
        quint32 number = 0;
    };
    static std::optional<Reference> referenceIn(const QString &query);

    // The GitHub web base items must lead to; empty checks the scheme only.
    // Items of a known account lead to that account's base instead.
    void setWebBase(const QUrl &webBase) { m_webBase = webBase; }

    // The accounts' web bases and short names (shown on rows and matched by
    // "@name "); with `showOnRows` each row names its account. The first
    // account's base becomes the web base.
    void setSites(Sites sites, bool showOnRows);
    const Sites &sites() const { return m_sites; }
    // Account id -> short name for the rows; empty while rows name no account.
    const QHash<QString, QString> &rowLabels() const { return m_rowLabels; }
    // "@name rest": the ids of the accounts "name" picks and the rest of the
    // query. Nothing when the query does not start so or names one account only.
    struct AccountFilter {
        QStringList accountIds;
        QString rest;
    };
    std::optional<AccountFilter> accountFilterIn(const QString &query) const;
    // The web base `item` must lead to.
    QUrl webBaseOf(const Item &item) const;

    // The close action (hides the panel); set by the application. Not
    // observable. Does nothing until set.
    std::function<void()> onClose = [] {};
    // Closes the panel once a link has gone to the browser; onClose where unset.
    std::function<void()> onOpened;
    // Runs the link of a note whose action is not OpenLink; set by the application.
    std::function<void(PanelNote::Action)> onNoteAction = [](PanelNote::Action) {};
    // Follows a note's link.
    void runNote(const PanelNote &note);
    // A page went to the browser (an item's, a note's, a launcher's); set by the application.
    std::function<void(const QUrl &)> onPageOpened;
    // Puts text on the clipboard; set by the application.
    std::function<void(const QString &)> onCopy = [](const QString &) {};

Q_SIGNALS:
    void queryChanged();
    void resultsChanged();
    void selectedChanged();
    void focusTickChanged();
    void hasTokenChanged();
    void notesChanged();
    void actionsChanged();

private:
    void setResults(Items results, qsizetype recentCount);
    // Opens `url` when it leads to `webBase`, then closes the panel.
    void openOnBase(const QUrl &url, const QUrl &webBase);

    QString m_query;
    Items m_results;
    qint64 m_selected = 0;
    qint64 m_focusTick = 0;
    bool m_hasToken = true;
    ShownCatalogue m_shown;
    qsizetype m_recentCount = 0;
    QList<PanelNote> m_notes;
    QUrl m_webBase;
    Sites m_sites;
    QHash<QString, QString> m_rowLabels;
    QList<ItemAction> m_actions;
    qint64 m_actionSelected = 0;
};

} // namespace velkarin
