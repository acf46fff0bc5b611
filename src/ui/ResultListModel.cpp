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
    case Qt::AccessibleDescriptionRole:
        if (const auto label = m_accountLabels.constFind(item.account()); label != m_accountLabels.cend())
            return item.subtitle() + QStringLiteral(" · ") + *label;
        return item.subtitle();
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

void ResultListModel::setResults(const Items &results)
{
    beginResetModel();
    m_results = results;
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
