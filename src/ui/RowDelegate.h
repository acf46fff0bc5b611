#pragma once

#include "core/Item.h"

#include <QAbstractItemDelegate>
#include <QDateTime>
#include <QFont>
#include <QHash>
#include <QRectF>
#include <QString>

#include <optional>

namespace velkarin {

// Paints one result row: kind icon, title (semibold) with an optional lock,
// star, "ORG" badge and "archived" / "fork" tags, the subtitle under it and
// the age label on the right; the selected row on a rounded accent
// highlight; a thin rule under the last recently opened row. Texts wrap,
// never elide.
class RowDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    // Where everything of one row goes, in the row's own coordinates
    // (0,0 = top-left of the row's rectangle in the list).
    // A small capsule after the title: "archived", "fork".
    struct Tag {
        QRectF rect;
        QString text;
    };
    struct Geometry {
        QRectF highlight;
        QRectF icon;
        QRectF title;
        QRectF lock;     // empty when the item is public
        QRectF star;     // empty unless the account starred it
        QRectF badge;    // empty for repositories
        QList<Tag> tags;
        QRectF rule;     // the line under the recently opened rows; empty on other rows
        QRectF subtitle;
        QRectF age;      // empty when there is no age label
        QString ageText;
        qreal height = 0;
    };

    // Measures in logical pixels.
    static constexpr qreal listPadding = 6;   // above the first and below the last row
    static constexpr qreal sideInset = 6;     // highlight to list edge
    static constexpr qreal hPadding = 16;
    static constexpr qreal vPadding = 7;
    static constexpr qreal iconFrameWidth = 18;
    static constexpr qreal spacing = 9;
    static constexpr qreal titleSpacing = 6;
    static constexpr qreal lineSpacing = 1;
    static constexpr qreal highlightRadius = 7;
    static constexpr qreal ruleSpace = 9;     // under the last recently opened row, the rule in its middle

    explicit RowDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Lays out a row of the given width. first/last add the list's padding;
    // ruleBelow the space and line that end the recently opened rows.
    Geometry layout(const Item &item, const QString &subtitle, qreal width, bool first, bool last,
                    bool ruleBelow = false) const;
    Geometry layout(const Item &item, qreal width, bool first, bool last) const
    {
        return layout(item, item.subtitle(), width, first, last);
    }

    // Age labels are computed against this time; invalid (the default) means
    // the current time. For screenshots and tests.
    void setReferenceTime(const QDateTime &now) { m_now = now; }

private:
    struct Fonts {
        QFont body;
        QFont title;
        QFont caption;
        QFont badge;
    };

    QDateTime now() const;
    static qreal rowWidth(const QStyleOptionViewItem &option);
    // Rebuilt (and the measures dropped) when the application font changes.
    const Fonts &fonts() const;
    // The tags' texts, in the order drawn.
    static QStringList tagsOf(const Item &item);
    // The row without the list's padding.
    static Geometry measure(const Item &item, const QString &subtitle, const QString &ageText, qreal width,
                            const Fonts &fonts);

    QDateTime m_now;
    mutable std::optional<Fonts> m_fonts;
    mutable QHash<QString, Geometry> m_layouts;
    mutable qreal m_layoutWidth = -1;
};

} // namespace velkarin
