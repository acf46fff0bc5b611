#include "ui/PlasmaColours.h"

#include "platform/CurrentDesktop.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFile>
#include <QHash>
#include <QObject>
#include <QStandardPaths>

namespace velkarin::PlasmaColours {

namespace {

using Groups = QHash<QString, QHash<QString, QString>>;

Groups parseIni(const QString &text)
{
    Groups groups;
    QString group;
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            group = line.mid(1, line.size() - 2).toString();
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (equals > 0 && !group.isEmpty())
            groups[group].insert(line.left(equals).trimmed().toString(), line.mid(equals + 1).trimmed().toString());
    }
    return groups;
}

// "r,g,b" or "r,g,b,a" (0–255 each), as KDE writes colours.
std::optional<QColor> colour(const Groups &groups, const QString &group, const QString &key)
{
    const QStringList parts = groups.value(group).value(key).split(u',');
    if (parts.size() != 3 && parts.size() != 4)
        return std::nullopt;
    int channels[4] = {0, 0, 0, 255};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        bool ok = false;
        channels[i] = parts.at(i).trimmed().toInt(&ok);
        if (!ok || channels[i] < 0 || channels[i] > 255)
            return std::nullopt;
    }
    return QColor(channels[0], channels[1], channels[2], channels[3]);
}

QColor mixed(const QColor &a, const QColor &b, double share)
{
    return QColor::fromRgbF(float(a.redF() * (1 - share) + b.redF() * share),
                            float(a.greenF() * (1 - share) + b.greenF() * share),
                            float(a.blueF() * (1 - share) + b.blueF() * share));
}

} // namespace

std::optional<QPalette> fromKdeGlobals(const QString &fileText)
{
    const Groups groups = parseIni(fileText);
    const auto window = colour(groups, QStringLiteral("Colors:Window"), QStringLiteral("BackgroundNormal"));
    const auto windowText = colour(groups, QStringLiteral("Colors:Window"), QStringLiteral("ForegroundNormal"));
    if (!window || !windowText)
        return std::nullopt;
    const auto pick = [&](const char *group, const char *key, const QColor &fallback) {
        return colour(groups, QLatin1String(group), QLatin1String(key)).value_or(fallback);
    };
    const QColor button = pick("Colors:Button", "BackgroundNormal", *window);
    const QColor buttonText = pick("Colors:Button", "ForegroundNormal", *windowText);
    const QColor base = pick("Colors:View", "BackgroundNormal", *window);
    const QColor text = pick("Colors:View", "ForegroundNormal", *windowText);

    QPalette palette(button, *window);
    palette.setColor(QPalette::Window, *window);
    palette.setColor(QPalette::WindowText, *windowText);
    palette.setColor(QPalette::Button, button);
    palette.setColor(QPalette::ButtonText, buttonText);
    palette.setColor(QPalette::Base, base);
    palette.setColor(QPalette::AlternateBase, pick("Colors:View", "BackgroundAlternate", base));
    palette.setColor(QPalette::Text, text);
    palette.setColor(QPalette::Highlight, pick("Colors:Selection", "BackgroundNormal", palette.color(QPalette::Highlight)));
    palette.setColor(QPalette::HighlightedText,
                     pick("Colors:Selection", "ForegroundNormal", palette.color(QPalette::HighlightedText)));
    palette.setColor(QPalette::ToolTipBase, pick("Colors:Tooltip", "BackgroundNormal", base));
    palette.setColor(QPalette::ToolTipText, pick("Colors:Tooltip", "ForegroundNormal", text));
    palette.setColor(QPalette::Link, pick("Colors:View", "ForegroundLink", palette.color(QPalette::Link)));
    palette.setColor(QPalette::LinkVisited, pick("Colors:View", "ForegroundVisited", palette.color(QPalette::LinkVisited)));
    QColor placeholder = text;
    placeholder.setAlphaF(0.5f);
    palette.setColor(QPalette::PlaceholderText, placeholder);
    // Disabled text halfway to its background, as the scheme's own effects roughly do.
    for (const auto &[role, background] : {std::pair{QPalette::WindowText, *window}, std::pair{QPalette::Text, base},
                                           std::pair{QPalette::ButtonText, button}})
        palette.setColor(QPalette::Disabled, role, mixed(palette.color(QPalette::Active, role), background, 0.5));
    return palette;
}

std::optional<QPalette> read()
{
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        QFile file(folder + QStringLiteral("/kdeglobals"));
        // A bounded read: the file is the user's, not ours.
        if (!file.open(QIODevice::ReadOnly) || file.size() > (1 << 20))
            continue;
        if (auto palette = fromKdeGlobals(QString::fromUtf8(file.readAll())))
            return palette;
    }
    return std::nullopt;
}

namespace {

class SchemeWatch final : public QObject
{
    Q_OBJECT

public:
    SchemeWatch(QObject *parent, std::function<void()> changed)
        : QObject(parent)
        , m_changed(std::move(changed))
    {
        QDBusConnection::sessionBus().connect(QString(), QStringLiteral("/KGlobalSettings"),
                                              QStringLiteral("org.kde.KGlobalSettings"),
                                              QStringLiteral("notifyChange"), this, SLOT(onNotifyChange(int, int)));
    }

private Q_SLOTS:
    void onNotifyChange(int type, int)
    {
        constexpr int paletteChanged = 0;
        if (type != paletteChanged)
            return;
        if (const auto palette = read())
            QApplication::setPalette(*palette);
        m_changed();
    }

private:
    std::function<void()> m_changed;
};

} // namespace

void follow(QObject *context, std::function<void()> changed)
{
    if (!CurrentDesktop::is(QStringLiteral("KDE")))
        return;
    new SchemeWatch(context, std::move(changed));
}

} // namespace velkarin::PlasmaColours

#include "PlasmaColours.moc"
