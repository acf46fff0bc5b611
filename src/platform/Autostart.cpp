#include "platform/Autostart.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <utility>

using namespace Qt::StringLiterals;

namespace velkarin {

namespace {

// A desktop-entry string value: backslash and control characters escaped.
QString escapeString(const QString &value)
{
    QString out;
    for (const QChar c : value) {
        if (c == u'\\')
            out += u"\\\\"_s;
        else if (c == u'\t')
            out += u"\\t"_s;
        else
            out += c;
    }
    return out;
}

// One Exec argument, quoted when it holds a reserved character; then escaped as
// a string value, which doubles every backslash the quoting put there.
QString execArgument(const QString &argument)
{
    static const QString reserved = u" \t\"'\\><~|&;$*?#()`"_s;
    QString quoted = argument;
    quoted.replace(u'%', u"%%"_s);
    bool needsQuotes = false;
    for (const QChar c : argument)
        needsQuotes = needsQuotes || reserved.contains(c);
    if (needsQuotes) {
        QString inner;
        for (const QChar c : std::as_const(quoted)) {
            if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
                inner += u'\\';
            inner += c;
        }
        quoted = u'"' + inner + u'"';
    }
    return escapeString(quoted);
}

QString configHome()
{
    // Relative values are invalid by the base-directory rules and must be ignored.
    const QString fromEnv = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!fromEnv.isEmpty() && QDir::isAbsolutePath(fromEnv))
        return fromEnv;
    return QDir::homePath() + u"/.config"_s;
}

bool hasLineBreak(const QString &text)
{
    for (const QChar c : text) {
        if (c == u'\n' || c == u'\r')
            return true;
    }
    return false;
}

} // namespace

QString Autostart::entryPath()
{
    return configHome() + u"/autostart/"_s + QLatin1String(build::appId) + u".desktop"_s;
}

QString Autostart::entryText(const QString &binaryPath)
{
    // The installed desktop entry, run from the binary that asked for it. No
    // shortcut key or actions: those belong to the menu entry alone.
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Velkarin\n"
           "GenericName=GitHub Repository Search\n"
           "Comment=Jump to any of your GitHub repositories or organisations\n"
           "Icon="_s
           + QLatin1String(build::appId) + u"\n"_s
           + u"TryExec="_s + escapeString(binaryPath) + u"\n"_s
           + u"Exec="_s + execArgument(binaryPath) + u"\n"_s
           + u"Terminal=false\n"
             "StartupNotify=false\n"
             "Categories=Development;Utility;\n"
             "X-GNOME-Autostart-enabled=true\n"_s;
}

Autostart::Outcome Autostart::enable(const QString &binaryPath)
{
    if (!QDir::isAbsolutePath(binaryPath) || hasLineBreak(binaryPath))
        return {Outcome::State::Failed,
                u"velkarin: cannot start '%1' at login: not an absolute path on one line"_s.arg(binaryPath)};
    const QString path = entryPath();
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return {Outcome::State::Failed, u"velkarin: could not create %1"_s.arg(folder)};
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return {Outcome::State::Failed, u"velkarin: could not write %1: %2"_s.arg(path, file.errorString())};
    }
    file.write(entryText(binaryPath).toUtf8());
    if (!file.commit())
        return {Outcome::State::Failed, u"velkarin: could not write %1: %2"_s.arg(path, file.errorString())};
    return {Outcome::State::Done, u"Velkarin will start at login (%1)."_s.arg(path)};
}

Autostart::Outcome Autostart::disable()
{
    const QString path = entryPath();
    QFile file(path);
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return {Outcome::State::Done, u"Velkarin was not set to start at login (no %1)."_s.arg(path)};
    if (!file.remove())
        return {Outcome::State::Failed, u"velkarin: could not remove %1: %2"_s.arg(path, file.errorString())};
    return {Outcome::State::Done, u"Velkarin will no longer start at login (removed %1)."_s.arg(path)};
}

bool Autostart::isEnabled()
{
    return QFileInfo::exists(entryPath());
}

} // namespace velkarin
