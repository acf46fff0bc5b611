#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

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
        m_daemon.start(u"dbus-daemon"_s, {u"--nofork"_s, u"--print-address=1"_s, u"--config-file="_s + config});
        if (!m_daemon.waitForStarted(10000))
            return;
        while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(10000)) { }
        m_address = QString::fromUtf8(m_daemon.readLine().trimmed());
    }
    ~PrivateBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(5000))
            m_daemon.kill();
        m_daemon.waitForFinished(5000);
    }
    const QString &address() const { return m_address; }

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
};

} // namespace velkarin::test
