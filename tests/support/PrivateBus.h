#pragma once

#include "HelperProcess.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

namespace velkarin::test {

// A session bus of our own with no service files: nothing answers for
// org.freedesktop.secrets unless a test claims the name, and nothing is
// started when a keyring goes away. With `serviceDir`, the bus starts what
// the service files there name, as a desktop session's bus does.
class PrivateBus
{
public:
    explicit PrivateBus(const QString &serviceDir = {})
    {
        const QString config = m_dir.filePath(u"bus.conf"_s);
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(QStringLiteral(
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                       " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                       "<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy>%2</busconfig>\n")
                       .arg(m_dir.path(),
                            serviceDir.isEmpty() ? QString() : u"<servicedir>"_s + serviceDir + u"</servicedir>"_s)
                       .toUtf8());
        file.close();
        m_daemon = std::make_unique<HelperProcess>(
            u"dbus-daemon"_s, QStringList{u"--nofork"_s, u"--print-address=1"_s, u"--config-file="_s + config});
        m_address = QString::fromUtf8(m_daemon->firstLine());
    }
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<HelperProcess> m_daemon;
    QString m_address;
};

} // namespace velkarin::test
