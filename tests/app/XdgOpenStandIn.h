#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace velkarin::test {

// An `xdg-open` that records what would have been opened, one URL per line,
// in `folder`/opened. Put binDir() first on a child's PATH.
class XdgOpenStandIn
{
public:
    // False when the script could not be written.
    static bool install(const QString &folder)
    {
        QDir(folder).mkdir(QStringLiteral("bin"));
        QFile opener(folder + QStringLiteral("/bin/xdg-open"));
        if (!opener.open(QIODevice::WriteOnly))
            return false;
        opener.write("#!/bin/sh\nprintf '%s\\n' \"$1\" >>\"$(dirname \"$0\")/../opened\"\n");
        opener.close();
        return opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    static void prependToPath(QProcessEnvironment &env, const QString &folder)
    {
        env.insert(QStringLiteral("PATH"), folder + QStringLiteral("/bin:") + env.value(QStringLiteral("PATH")));
    }

    static QStringList opened(const QString &folder)
    {
        QFile file(folder + QStringLiteral("/opened"));
        file.open(QIODevice::ReadOnly);
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }
};

} // namespace velkarin::test
