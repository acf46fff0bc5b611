#include "ui/RowDelegate.h"

#include "core/RelTime.h"
#include "ui/ResultListModel.h"
#include "ui/Theme.h"
#include "ui/TintedIcon.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velkarin {

namespace {

QFont titleFont()
{
    QFont font = Theme::bodyFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont badgeFont()
{
    QFont font = Theme::bodyFont();
    font.setPixelSize(Theme::smallFontPixels);
    font.setWeight(QFont::Bold);
    return font;
}

QTextOption wrapOption()
{
    // Word boundaries first, but a long name without spaces still breaks
    // instead of running under the age label.
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

// Size of text wrapped to width. Most titles fit one line: that case skips
// the text layout, which matters for measuring a hundred rows per keystroke.
QSizeF wrappedSize(const QString &text, const QFont &font, qreal width)
{
    const QFontMetricsF fm(font);
    const qreal advance = fm.horizontalAdvance(text);
    if (advance <= width)
        return {advance, fm.height()};
    QTextLayout layout(text, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal height = 0;
    qreal widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition({0, height});
        height += line.height();
        widest = qMax(widest, line.naturalTextWidth());
    }
    layout.endLayout();
    return {widest, height};
}

void drawWrapped(QPainter *painter, const QString &text, const QFont &font, const QRectF &rect)
{
    const QFontMetricsF fm(font);
    painter->setFont(font);
    if (fm.horizontalAdvance(text) <= rect.width() + 0.5) {
        painter->drawText(QPointF(rect.left(), rect.top() + fm.ascent()), text);
        return;
    }
    QTextLayout layout(text, font);
    layout.setTextOption(wrapOption());
    layout.beginLayout();
    qreal height = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(rect.width());
        line.setPosition({0, height});
        height += line.height();
    }
    layout.endLayout();
    layout.draw(painter, rect.topLeft());
}

QSizeF lockSize()
{
    // Roughly the lock glyph of a 9-pixel font.
    const qreal height = std::round(Theme::smallFontPixels * 1.1);
    return {height * TintedIcon::aspectRatio(TintedIcon::Name::Lock), height};
}

QSizeF starSize()
{
    const qreal height = std::round(Theme::smallFontPixels * 1.1);
    return {height * TintedIcon::aspectRatio(TintedIcon::Name::Star), height};
}

} // namespace

RowDelegate::RowDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{
}

QDateTime RowDelegate::now() const
{
    return m_now.isValid() ? m_now : QDateTime::currentDateTimeUtc();
}

qreal RowDelegate::rowWidth(const QStyleOptionViewItem &option)
{
    // Wrapping depends on the width, and list views do not pass it to sizeHint.
    if (const auto *view = qobject_cast<const QAbstractItemView *>(option.widget))
        return view->viewport()->width();
    return option.rect.width() > 0 ? option.rect.width() : Theme::panelWidth;
}

const RowDelegate::Fonts &RowDelegate::fonts() const
{
    const QFont base = Theme::bodyFont();
    if (!m_fonts || m_fonts->body != base) {
        m_fonts.emplace(Fonts{base, titleFont(), Theme::captionFont(), badgeFont()});
        m_layouts.clear();
    }
    return *m_fonts;
}

QStringList RowDelegate::tagsOf(const Item &item)
{
    QStringList tags;
    if (item.isArchived())
        tags << tr("archived");
    if (item.isFork())
        tags << tr("fork");
    return tags;
}

RowDelegate::Geometry RowDelegate::layout(const Item &item, const QString &subtitle, qreal width, bool first,
                                          bool last, bool ruleBelow) const
{
    const QString ageText = RelTime::shortLabel(item.pushedAt(), now());
    const Fonts &f = fonts();
    if (width != m_layoutWidth || m_layouts.size() > 4096) {
        m_layouts.clear();
        m_layoutWidth = width;
    }
    // Measuring (text shaping) is the dear part of a keystroke, and most rows
    // come back on the next one: reuse their measures.
    const QString key = item.title() + QChar(0x1f) + subtitle + QChar(0x1f)
                        + QChar(item.kind() == Kind::Org ? u'o' : u'r') + QChar(item.isPrivate() ? u'p' : u'-')
                        + QChar(u'0' + item.marks().toInt()) + ageText;
    auto it = m_layouts.constFind(key);
    if (it == m_layouts.constEnd())
        it = m_layouts.insert(key, measure(item, subtitle, ageText, width, f));

    Geometry g = *it;
    if (first) {
        for (QRectF *r : {&g.highlight, &g.icon, &g.title, &g.lock, &g.star, &g.badge, &g.subtitle, &g.age}) {
            if (!r->isNull())
                r->translate(0, listPadding);
        }
        for (Tag &tag : g.tags)
            tag.rect.translate(0, listPadding);
        g.height += listPadding;
    }
    if (ruleBelow) {
        g.rule = QRectF(sideInset + hPadding, std::round(g.height + ruleSpace / 2), width - 2 * (sideInset + hPadding), 1);
        g.height += ruleSpace;
    }
    if (last)
        g.height += listPadding;
    return g;
}

RowDelegate::Geometry RowDelegate::measure(const Item &item, const QString &subtitleText, const QString &ageText,
                                           qreal width, const Fonts &f)
{
    Geometry g;
    const QFontMetricsF bodyFm(f.body);
    const QFontMetricsF captionFm(f.caption);
    const QFontMetricsF badgeFm(f.badge);

    const qreal left = sideInset + hPadding;
    const qreal right = width - sideInset - hPadding;

    g.ageText = ageText;
    const qreal ageWidth = g.ageText.isEmpty() ? 0 : std::ceil(captionFm.horizontalAdvance(g.ageText));

    const qreal textLeft = left + iconFrameWidth + spacing;
    const qreal textRight = right - (g.ageText.isEmpty() ? 0 : ageWidth + spacing);
    const qreal columnWidth = qMax<qreal>(1, textRight - textLeft);

    const QSizeF lock = item.isPrivate() ? lockSize() : QSizeF();
    const QSizeF star = item.isStarred() ? starSize() : QSizeF();
    const auto capsule = [&badgeFm](const QString &text) {
        return QSizeF(std::ceil(badgeFm.horizontalAdvance(text)) + 8, std::ceil(badgeFm.height()) + 2);
    };
    QSizeF badge;
    if (item.kind() == Kind::Org)
        badge = capsule(tr("ORG"));
    qreal accessories = (lock.isEmpty() ? 0 : titleSpacing + lock.width())
                        + (star.isEmpty() ? 0 : titleSpacing + star.width())
                        + (badge.isEmpty() ? 0 : titleSpacing + badge.width());
    for (const QString &text : tagsOf(item)) {
        g.tags.append({QRectF(QPointF(), capsule(text)), text});
        accessories += titleSpacing + g.tags.last().rect.width();
    }
    const qreal tagHeight = g.tags.isEmpty() ? 0 : g.tags.first().rect.height();

    const QSizeF title = wrappedSize(item.title(), f.title, qMax<qreal>(1, columnWidth - accessories));
    const qreal titleLine = std::max({title.height(), lock.height(), star.height(), badge.height(), tagHeight});
    const QSizeF subtitle = wrappedSize(subtitleText, f.caption, columnWidth);
    const qreal content = titleLine + lineSpacing + subtitle.height();
    const qreal contentTop = vPadding;

    g.highlight = QRectF(sideInset, 0, width - 2 * sideInset, content + 2 * vPadding);
    g.height = content + 2 * vPadding;

    const qreal iconSide = qBound<qreal>(12, std::round(bodyFm.height()), iconFrameWidth);
    // Icons sit on whole pixels so their pixmaps are not resampled.
    g.icon = QRectF(std::round(left + (iconFrameWidth - iconSide) / 2),
                    std::round(contentTop + (content - iconSide) / 2), iconSide, iconSide);

    g.title = QRectF(QPointF(textLeft, contentTop + (titleLine - title.height()) / 2), title);
    qreal x = g.title.right();
    if (!lock.isEmpty()) {
        x += titleSpacing;
        g.lock = QRectF(QPointF(std::round(x), std::round(contentTop + (titleLine - lock.height()) / 2)), lock);
        x = g.lock.right();
    }
    if (!star.isEmpty()) {
        x += titleSpacing;
        g.star = QRectF(QPointF(std::round(x), std::round(contentTop + (titleLine - star.height()) / 2)), star);
        x = g.star.right();
    }
    if (!badge.isEmpty()) {
        x += titleSpacing;
        g.badge = QRectF(QPointF(x, contentTop + (titleLine - badge.height()) / 2), badge);
        x = g.badge.right();
    }
    for (Tag &tag : g.tags) {
        x += titleSpacing;
        tag.rect.moveTopLeft(QPointF(x, contentTop + (titleLine - tag.rect.height()) / 2));
        x = tag.rect.right();
    }
    g.subtitle = QRectF(QPointF(textLeft, contentTop + titleLine + lineSpacing),
                        QSizeF(columnWidth, subtitle.height()));
    if (!g.ageText.isEmpty())
        g.age = QRectF(right - ageWidth, contentTop + (content - captionFm.height()) / 2, ageWidth,
                       captionFm.height());
    return g;
}

namespace {

// The row's catalogue item, from the model's ItemRole; null for any other model.
const Item *itemOf(const QVariant &value)
{
    return value.metaType() == QMetaType::fromType<Item>() ? static_cast<const Item *>(value.constData()) : nullptr;
}

// The row's second line: the owner, and the account where rows name theirs.
QString subtitleOf(const Item &item, const QModelIndex &index)
{
    const QString account = index.data(ResultListModel::AccountRole).toString();
    return account.isEmpty() ? item.subtitle() : item.subtitle() + QStringLiteral(" · ") + account;
}

bool isLastRow(const QModelIndex &index)
{
    return index.row() == index.model()->rowCount(index.parent()) - 1;
}

bool ruleBelow(const QModelIndex &index)
{
    return index.data(ResultListModel::RuleBelowRole).toBool();
}

} // namespace

QSize RowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QVariant value = index.data(ResultListModel::ItemRole);
    const Item *item = itemOf(value);
    if (!item)
        return {};
    const qreal width = rowWidth(option);
    const Geometry g =
        layout(*item, subtitleOf(*item, index), width, index.row() == 0, isLastRow(index), ruleBelow(index));
    return {int(width), int(std::ceil(g.height))};
}

void RowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                        const QModelIndex &index) const
{
    const QVariant value = index.data(ResultListModel::ItemRole);
    const Item *row = itemOf(value);
    if (!row)
        return;
    const Item &item = *row;
    const bool selected = index.data(ResultListModel::SelectedRole).toBool();
    const QString subtitle = subtitleOf(item, index);
    const Geometry g =
        layout(item, subtitle, option.rect.width(), index.row() == 0, isLastRow(index), ruleBelow(index));

    const QPalette &palette = option.palette;
    const QColor foreground = selected ? QColor(Qt::white) : Theme::primary(palette);
    const QColor secondaryText = selected ? Theme::withOpacity(Qt::white, 0.85) : Theme::secondary(palette);
    const QColor iconColour = selected ? QColor(Qt::white) : Theme::secondary(palette);
    // Icons are rasterised for the pixels they land on. The painter's device
    // is the widget even when rendering is redirected into a 2x image, so the
    // device transform is what knows the real scale.
    const QTransform toDevice = painter->deviceTransform();
    const qreal dpr = qMax<qreal>(1, std::round(std::hypot(toDevice.m11(), toDevice.m12()) * 100) / 100);

    painter->save();
    painter->translate(option.rect.topLeft());
    painter->setRenderHint(QPainter::Antialiasing);

    if (selected) {
        QPainterPath path;
        path.addRoundedRect(g.highlight, highlightRadius, highlightRadius);
        painter->fillPath(path, Theme::accent(palette));
    }

    const auto kindIcon = item.kind() == Kind::Org ? TintedIcon::Name::Building : TintedIcon::Name::Folder;
    painter->drawPixmap(g.icon.topLeft(), TintedIcon::pixmap(kindIcon, g.icon.size(), iconColour, dpr));

    painter->setPen(foreground);
    drawWrapped(painter, item.title(), fonts().title, g.title);

    if (!g.lock.isEmpty())
        painter->drawPixmap(g.lock.topLeft(), TintedIcon::pixmap(TintedIcon::Name::Lock, g.lock.size(), foreground, dpr));

    if (!g.star.isEmpty())
        painter->drawPixmap(g.star.topLeft(), TintedIcon::pixmap(TintedIcon::Name::Star, g.star.size(), foreground, dpr));

    const auto capsule = [&](const QRectF &rect, const QString &text, const QColor &textColour) {
        QPainterPath path;
        path.addRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        painter->fillPath(path, Theme::withOpacity(selected ? QColor(Qt::white) : Theme::secondary(palette), 0.2));
        painter->setPen(textColour);
        painter->setFont(fonts().badge);
        painter->drawText(rect, Qt::AlignCenter, text);
    };
    if (!g.badge.isEmpty())
        capsule(g.badge, tr("ORG"), foreground);
    for (const Tag &tag : g.tags)
        capsule(tag.rect, tag.text, foreground); // small text: full contrast

    painter->setPen(secondaryText);
    drawWrapped(painter, subtitle, fonts().caption, g.subtitle);
    if (!g.age.isEmpty()) {
        painter->setFont(fonts().caption);
        painter->drawText(g.age, Qt::AlignRight | Qt::AlignVCenter, g.ageText);
    }
    if (!g.rule.isEmpty())
        painter->fillRect(g.rule, Theme::withOpacity(Theme::secondary(palette), 0.35));
    painter->restore();
}

} // namespace velkarin
