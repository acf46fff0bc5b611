/*
 * Turns the typed query into a ranked result list and carries out what the user picks from it:
 * opening a page, copying a text or following a note. The query is stored first and ranked only
 * when refilter() runs, which replaces the results and then puts the highlight back on the first
 * row. The action list is built from the highlighted result and its choices are run against that
 * same highlight, so a new ranking closes it. Links that go to the browser pass through
 * openOnBase(), which checks them against a web base before launching. State changes are announced
 * by signals, while effects outside the model go through callbacks.
 */
#include "ui/SearchVM.h"

#include "core/ItemLinks.h"
#include "core/ItemUrl.h"
#include "platform/ExternalProgram.h"

#include <QRegularExpression>
#include <QUrl>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace velkarin {

SearchVM::SearchVM(QObject *parent)
    : QObject(parent)
{
}

void SearchVM::setQuery(const QString &query)
{
    m_query = query;
    Q_EMIT queryChanged();
}

void SearchVM::setResults(Items results)
{
    setResults(std::move(results), 0);
}

// The count is stored before the signal, so an observer of resultsChanged reads a matching pair.
// The highlight is left alone: a caller whose list may have shrunk has to call setSelected()
// afterwards, as refilter() does.
void SearchVM::setResults(Items results, qsizetype recentCount)
{
    m_results = std::move(results);
    m_recentCount = recentCount;
    Q_EMIT resultsChanged();
}

// Stored as given, without a range check. The methods that use the index to reach a result test it
// against m_results themselves.
void SearchVM::setSelected(qint64 selected)
{
    m_selected = selected;
    Q_EMIT selectedChanged();
}

void SearchVM::setFocusTick(qint64 tick)
{
    // Each opening starts from the results.
    closeActions();
    m_focusTick = tick;
    Q_EMIT focusTickChanged();
}

void SearchVM::setHasToken(bool hasToken)
{
    m_hasToken = hasToken;
    Q_EMIT hasTokenChanged();
}

// The labels do double duty: accountFilterIn() gives up when they are empty, so showOnRows = false
// also turns "@name" filtering off.
void SearchVM::setSites(Sites sites, bool showOnRows)
{
    m_sites = std::move(sites);
    m_rowLabels.clear();
    if (showOnRows) {
        for (const Sites::Site &site : m_sites.all())
            m_rowLabels.insert(site.accountId, site.label);
    }
    // With no base to take from the sites, the one given to setWebBase() stays in force.
    if (!m_sites.first().isEmpty())
        m_webBase = m_sites.first();
}

QUrl SearchVM::webBaseOf(const Item &item) const
{
    const Sites::Site *site = m_sites.siteOf(item);
    return site ? site->webBase : m_webBase;
}

std::optional<SearchVM::AccountFilter> SearchVM::accountFilterIn(const QString &query) const
{
    if (m_rowLabels.isEmpty() || !query.startsWith(u'@'))
        return std::nullopt;
    // Whitespace after the name is required: "@work api" gives "work" and "api", while "@work" is
    // still an ordinary query. "@work " matches too, with an empty rest.
    static const QRegularExpression pattern(u"^@(\\S+)\\s+(.*)$"_s, QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = pattern.match(query);
    if (!match.hasMatch())
        return std::nullopt;
    const QString name = match.captured(1);
    AccountFilter filter{{}, match.captured(2)};
    // Its shown name or its login, from the start: "@work " for "work.example.com".
    for (const Sites::Site &site : m_sites.all()) {
        // One name can pick several accounts, as "@w " does for "work" and "web". If it picks
        // none, the filter is still returned with no ids, so refilter() then accepts no item
        // rather than searching all accounts.
        if (site.label.startsWith(name, Qt::CaseInsensitive) || site.login.startsWith(name, Qt::CaseInsensitive))
            filter.accountIds << site.accountId;
    }
    return filter;
}

void SearchVM::setItems(Items items)
{
    setCatalogue(ShownCatalogue(std::move(items)));
}

void SearchVM::setCatalogue(ShownCatalogue shown)
{
    m_shown = std::move(shown);
    refilter();
}

std::optional<SearchVM::Reference> SearchVM::referenceIn(const QString &query)
{
    // "api #42" gives "api" and 42. The part before must end in a non-space followed by
    // whitespace, so "#42" alone and "api#42" stay plain queries. The first group is greedy: "api
    // #1 #2" keeps "api #1" as the rest. Nine digits at most means the number, up to 999999999,
    // fits quint32.
    static const QRegularExpression pattern(u"^(.*\\S)\\s+#([0-9]{1,9})$"_s);
    const QRegularExpressionMatch match = pattern.match(query);
    if (!match.hasMatch())
        return std::nullopt;
    const quint32 number = match.captured(2).toUInt();
    if (number == 0)
        return std::nullopt;
    return Reference{match.captured(1), number};
}

void SearchVM::refilter()
{
    closeActions();
    // "@name rest": the rest, among that account's items only.
    QString query = m_query;
    ShownCatalogue picked;
    // Points at the full catalogue unless an account filter applies, so the usual case copies
    // nothing. picked is declared outside the if because shown may point to it until the end of
    // the method.
    const ShownCatalogue *shown = &m_shown;
    if (const std::optional<AccountFilter> filter = accountFilterIn(m_query)) {
        picked = m_shown.restrictedTo(
            [&filter](const Item &item) { return filter->accountIds.contains(item.account()); });
        shown = &picked;
        query = filter->rest;
    }
    const std::optional<Reference> reference = referenceIn(query);
    if (!reference) {
        ShownCatalogue::Results results = shown->filter(query);
        setResults(std::move(results.items), results.recentCount);
        // After the results, so that observers of the highlight already see the list it refers to.
        setSelected(0);
        return;
    }
    // The rest of the query ranks as it would alone; the best repository's
    // issue (or pull request) N goes on top.
    Items results = shown->filter(reference->rest).items;
    // The first repository in rank order, which need not be the first result: an organisation
    // above it is skipped. Without a repository, or when no link can be made for it, the results
    // stay as ranked.
    const auto best = std::find_if(results.cbegin(), results.cend(), [](const Item &item) { return item.kind() == Kind::Repo; });
    if (best != results.cend()) {
        if (const auto place = ItemLinks::placeOf(*best, webBaseOf(*best))) {
            if (const auto url = ItemLinks::issue(*best, reference->number, webBaseOf(*best))) {
                // Owner and name are filled in by one arg() call, so a "%3" inside the owner would
                // not be taken for a placeholder.
                const QString text = tr("Issue or pull request #%1 in %2/%3")
                                         .arg(reference->number)
                                         .arg(place->owner, place->name);
                const QString link = url->toString(QUrl::FullyEncoded);
                // The added row takes privacy and account from the repository, so it is treated as
                // belonging to the same account. The results are then set without a recent count,
                // since this row is now on top.
                results.prepend(Item(link, Kind::Repo, text, QString(), link, best->isPrivate(), std::nullopt)
                                    .withAccount(best->account()));
            }
        }
    }
    setResults(std::move(results));
    setSelected(0);
}

QList<SearchVM::ItemAction> SearchVM::actionsFor(qint64 row) const
{
    if (row < 0 || row >= m_results.size())
        return {};
    const Item &item = m_results.at(row);
    QList<ItemAction> actions;
    using P = ItemLinks::Page;
    using K = ItemAction::Kind;
    // Adds an entry only if ItemLinks::page() yields a link for this item on its own web base, so
    // the list's length varies from item to item.
    const auto page = [&](const QString &label, P which) {
        if (ItemLinks::page(item, which, webBaseOf(item)))
            actions.append({label, K::OpenPage, which});
    };
    // Must come first: an empty list after it is the sign that the item was refused, and the copy
    // entries below are added without a check of their own.
    page(tr("Open"), P::Open);
    if (actions.isEmpty())
        return {}; // an item the rule refuses offers nothing
    if (item.kind() == Kind::Repo) {
        page(tr("Issues"), P::Issues);
        page(tr("Pull requests"), P::PullRequests);
        page(tr("Actions"), P::Actions);
        page(tr("Releases"), P::Releases);
        page(tr("Wiki"), P::Wiki);
        page(tr("Settings"), P::Settings);
        actions.append({tr("Copy URL"), K::CopyUrl});
        if (ItemLinks::cloneHttps(item, webBaseOf(item)))
            actions.append({tr("Copy clone command (HTTPS)"), K::CopyCloneHttps});
        if (ItemLinks::cloneSsh(item, webBaseOf(item)))
            actions.append({tr("Copy clone command (SSH)"), K::CopyCloneSsh});
    } else {
        page(tr("Repositories"), P::Repositories);
        page(tr("People"), P::People);
        actions.append({tr("Copy URL"), K::CopyUrl});
    }
    // A note's link stays one key away: last in every list while it is shown.
    for (int i = 0; i < m_notes.size(); ++i) {
        const PanelNote &note = m_notes.at(i);
        // Only OpenLink needs a URL; the other note actions are offered on their link text alone.
        // The entry keeps the note's index, which run() looks up again.
        if (!note.linkText.isEmpty() && (!note.link.isEmpty() || note.action != PanelNote::Action::OpenLink))
            actions.append({note.linkText, K::NoteLink, P::Open, i});
    }
    return actions;
}

bool SearchVM::openActions()
{
    QList<ItemAction> actions = actionsFor(m_selected);
    if (actions.isEmpty())
        return false;
    m_actions = std::move(actions);
    m_actionSelected = 0;
    Q_EMIT actionsChanged();
    return true;
}

// Silent when already closed, so refilter() and setFocusTick() can call it each time without a
// needless redraw.
void SearchVM::closeActions()
{
    if (m_actions.isEmpty())
        return;
    m_actions.clear();
    m_actionSelected = 0;
    Q_EMIT actionsChanged();
}

void SearchVM::moveAction(qint64 delta)
{
    if (m_actions.isEmpty())
        return;
    // The inner clamp keeps the sum from overflowing, the outer one keeps it in the list: from
    // entry 2, a delta of -5000 becomes -1000, then -998, then 0.
    m_actionSelected = std::clamp<qint64>(m_actionSelected + std::clamp<qint64>(delta, -1000, 1000), 0,
                                          m_actions.size() - 1);
    Q_EMIT actionsChanged();
}

void SearchVM::jumpToAction(const QString &typed)
{
    if (typed.isEmpty())
        return;
    // The size test is in the loop condition, so a single letter skips this search and goes to the
    // cycling one below. With Open, Issues and Releases, "re" lands on Releases.
    for (qsizetype index = 0; typed.size() > 1 && index < m_actions.size(); ++index) {
        if (m_actions.at(index).label.startsWith(typed, Qt::CaseInsensitive)) {
            m_actionSelected = index;
            Q_EMIT actionsChanged();
            return;
        }
    }
    const QChar letter = typed.back();
    const qsizetype count = m_actions.size();
    // Starts after the highlight and wraps, so repeating a letter steps through its matches. The
    // last step returns to the highlighted entry itself, which keeps a sole match selected. With
    // no actions the loop never runs, so there is no modulo by zero.
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype index = (m_actionSelected + step) % count;
        if (m_actions.at(index).label.startsWith(letter, Qt::CaseInsensitive)) {
            m_actionSelected = index;
            Q_EMIT actionsChanged();
            return;
        }
    }
}

QString SearchVM::runAction()
{
    if (m_actionSelected < 0 || m_actionSelected >= m_actions.size())
        return {};
    return run(m_actions.at(m_actionSelected));
}

QString SearchVM::run(const ItemAction &action)
{
    if (m_selected < 0 || m_selected >= m_results.size())
        return {};
    const Item item = m_results.at(m_selected);
    switch (action.kind) {
    case ItemAction::Kind::OpenPage:
        closeActions();
        if (const auto url = ItemLinks::page(item, action.page, webBaseOf(item)))
            openLink(*url);
        return {};
    // Copying does not close the action list here, unlike opening a page or following a note.
    case ItemAction::Kind::CopyUrl:
        return copySelected(Copy::Url) ? tr("Copied the URL") : QString();
    case ItemAction::Kind::CopyCloneHttps:
    case ItemAction::Kind::CopyCloneSsh:
        return copySelected(action.kind == ItemAction::Kind::CopyCloneHttps ? Copy::CloneHttps : Copy::CloneSsh)
            ? tr("Copied the clone command")
            : QString();
    case ItemAction::Kind::NoteLink: {
        // value() gives a default note when the index is out of range, such as the -1 of an action
        // that has no note.
        const PanelNote note = m_notes.value(action.note);
        closeActions();
        runNote(note);
        return {};
    }
    }
    return {};
}

void SearchVM::runNote(const PanelNote &note)
{
    if (note.action == PanelNote::Action::OpenLink)
        openLink(note.link);
    else if (onNoteAction)
        onNoteAction(note.action);
}

QString SearchVM::copyText(Copy what) const
{
    if (m_selected < 0 || m_selected >= m_results.size())
        return {};
    const Item &item = m_results.at(m_selected);
    switch (what) {
    case Copy::Url: {
        // Strict parsing makes a malformed address invalid instead of repairing it, so what is
        // checked is what the item really holds.
        const QUrl url(item.url(), QUrl::StrictMode);
        return ItemUrl::isOpenable(url, webBaseOf(item)) ? url.toString(QUrl::FullyEncoded) : QString();
    }
    case Copy::CloneHttps: return ItemLinks::cloneHttps(item, webBaseOf(item)).value_or(QString());
    case Copy::CloneSsh: return ItemLinks::cloneSsh(item, webBaseOf(item)).value_or(QString());
    }
    return {};
}

bool SearchVM::copySelected(Copy what)
{
    const QString text = copyText(what);
    if (text.isEmpty())
        return false;
    // An unset std::function would throw when called. The return value tells only whether there
    // was text, not whether a callback took it.
    if (onCopy)
        onCopy(text);
    return true;
}

void SearchVM::move(qint64 delta)
{
    if (m_results.isEmpty())
        return;
    const qint64 last = m_results.size() - 1;
    // Saturating: a huge delta must not overflow before the clamp.
    qint64 target = 0;
    // With row 3 highlighted and the largest possible delta the sum overflows, and the last row is
    // taken; an overflow downwards takes row 0.
    if (__builtin_add_overflow(m_selected, delta, &target))
        target = delta > 0 ? last : 0;
    setSelected(std::clamp<qint64>(target, 0, last));
}

void SearchVM::setNotes(QList<PanelNote> notes)
{
    if (notes == m_notes)
        return;
    m_notes = std::move(notes);
    Q_EMIT notesChanged();
}

void SearchVM::openSelected()
{
    if (m_selected < 0 || m_selected >= m_results.size())
        return;
    // The item's account decides the base here, whereas openLink() has no item and must find the
    // base from the URL.
    const Item &item = m_results.at(m_selected);
    openOnBase(QUrl(item.url(), QUrl::StrictMode), webBaseOf(item));
}

void SearchVM::openLink(const QUrl &url)
{
    // A note's or a launcher's link: on the host of one of the accounts.
    if (const std::optional<QUrl> base = m_sites.baseFor(url))
        openOnBase(url, *base);
    else
        openOnBase(url, m_webBase);
}

// A refused URL returns before any callback, so the panel stays open. Otherwise onPageOpened runs
// before the closing callback, and onOpened replaces onClose rather than adding to it.
void SearchVM::openOnBase(const QUrl &url, const QUrl &webBase)
{
    if (!ItemUrl::isOpenable(url, webBase))
        return;
    // The result is ignored: under some desktops opening reports failure even
    // though the browser opened, and the panel should close either way.
    ExternalProgram::openUrl(url);
    if (onPageOpened)
        onPageOpened(url);
    if (onOpened)
        onOpened();
    else if (onClose)
        onClose();
}

} // namespace velkarin
