#include "ui/ResultListModel.h"

namespace velkarin {

ResultListModel::ResultListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ResultListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_results.size());
}

QVariant ResultListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Item &item = m_results.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return item.title();
    case Qt::AccessibleDescriptionRole: {
        QString description = item.subtitle();
        if (const auto label = m_accountLabels.constFind(item.account()); label != m_accountLabels.cend())
            description += QStringLiteral(" · ") + *label;
        // The marks drawn after the title, in words for screen readers.
        if (item.isStarred())
            description += QStringLiteral(" · ") + tr("starred");
        if (item.isArchived())
            description += QStringLiteral(" · ") + tr("archived");
        if (item.isFork())
            description += QStringLiteral(" · ") + tr("fork");
        if (index.row() < m_recentCount)
            description += QStringLiteral(" · ") + tr("recently opened");
        return description;
    }
    case RuleBelowRole:
        return m_recentCount > 0 && index.row() == m_recentCount - 1 && index.row() < m_results.size() - 1;
    case AccountRole:
        return m_accountLabels.value(item.account());
    case SelectedRole:
        return index.row() == m_selected;
    case ItemRole:
        return QVariant::fromValue(item);
    default:
        return {};
    }
}

void ResultListModel::setResults(const Items &results, qsizetype recentCount)
{
    beginResetModel();
    m_results = results;
    m_recentCount = recentCount;
    endResetModel();
}

void ResultListModel::setSelected(qint64 row)
{
    const qint64 old = m_selected;
    m_selected = row;
    const auto touch = [this](qint64 r) {
        if (r >= 0 && r < m_results.size()) {
            const QModelIndex i = index(int(r));
            Q_EMIT dataChanged(i, i, {SelectedRole});
        }
    };
    touch(old);
    if (row != old)
        touch(row);
}

} // namespace velkarin
