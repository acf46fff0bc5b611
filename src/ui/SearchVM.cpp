#include "ui/SearchVM.h"

#include "core/ItemUrl.h"

#include "core/Search.h"

#include <QDesktopServices>
#include <QUrl>
#include <algorithm>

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
    m_results = std::move(results);
    Q_EMIT resultsChanged();
}

void SearchVM::setSelected(qint64 selected)
{
    m_selected = selected;
    Q_EMIT selectedChanged();
}

void SearchVM::setFocusTick(qint64 tick)
{
    m_focusTick = tick;
    Q_EMIT focusTickChanged();
}

void SearchVM::setHasToken(bool hasToken)
{
    m_hasToken = hasToken;
    Q_EMIT hasTokenChanged();
}

void SearchVM::setItems(Items items)
{
    m_all = std::move(items);
    refilter();
}

void SearchVM::refilter()
{
    setResults(Search::filter(m_all, m_query));
    setSelected(0);
}

void SearchVM::move(qint64 delta)
{
    if (m_results.isEmpty())
        return;
    const qint64 last = m_results.size() - 1;
    // Saturating: a huge delta must not overflow before the clamp.
    qint64 target = 0;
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
    openLink(QUrl(m_results.at(m_selected).url(), QUrl::StrictMode));
}

void SearchVM::openLink(const QUrl &url)
{
    if (!ItemUrl::isOpenable(url, m_webBase))
        return;
    // The result is ignored: under some desktops openUrl reports failure even
    // though the browser opened, and the panel should close either way.
    QDesktopServices::openUrl(url);
    if (onClose)
        onClose();
}

} // namespace velkarin
