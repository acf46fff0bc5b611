#pragma once

#include "core/Item.h"

#include <QAbstractListModel>
#include <QHash>

namespace velkarin {

// The result list as a Qt model: one row per result, its catalogue item in
// ItemRole and the highlighted row marked by SelectedRole. Row i is
// results[i]; rows have no identity beyond their index.
class ResultListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    // AccountRole: the short name of the row's account; empty while rows name none.
    // RuleBelowRole: the last of the recently opened rows heading the list.
    enum Role { SelectedRole = Qt::UserRole + 1, ItemRole, AccountRole, RuleBelowRole };

    explicit ResultListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Replaces all rows with one model reset (cheaper than row-by-row changes
    // for a list that is rebuilt on every keystroke).
    // The first `recentCount` rows are the recently opened head.
    void setResults(const Items &results, qsizetype recentCount = 0);
    void setSelected(qint64 row);
    // Account id -> short name; empty: rows name no account (one account).
    void setAccountLabels(QHash<QString, QString> labels) { m_accountLabels = std::move(labels); }

private:
    QHash<QString, QString> m_accountLabels;
    Items m_results;
    qsizetype m_recentCount = 0;
    qint64 m_selected = 0;
};

} // namespace velkarin

Q_DECLARE_METATYPE(velkarin::Item)
