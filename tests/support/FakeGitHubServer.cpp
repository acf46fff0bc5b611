/*
 * Runs a Python script as a local fake server and talks to it through two files in a temporary
 * directory. The script gets the paths of both at start. Requests come back by reading the log
 * afresh on each call, while changes go out as lines appended to the control file. The port comes
 * from the first line the process prints, so construction waits for that line.
 */
#include "FakeGitHubServer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace velkarin::test {

// Port 0 lets the system pick a free port, so servers can run side by side. If no line arrives or
// it is not a number, toUShort() gives 0 and isRunning() is false.
FakeGitHubServer::FakeGitHubServer(const QStringList &arguments)
    : m_logPath(m_dir.filePath(u"requests.jsonl"_s))
    , m_controlPath(m_dir.filePath(u"control"_s))
    , m_process(u"python3"_s,
                QStringList{QStringLiteral(VELKARIN_SOURCE_DIR "/scripts/fake-github-server"), u"--port"_s, u"0"_s,
                            u"--log"_s, m_logPath, u"--control"_s, m_controlPath}
                    + arguments,
                HelperProcess::Ending::Terminate, QProcess::ForwardedErrorChannel)
    , m_port(m_process.firstLine().toUShort())
{
}

FakeGitHubServer::~FakeGitHubServer() = default;

QString FakeGitHubServer::baseUrl() const
{
    return u"http://127.0.0.1:%1"_s.arg(m_port);
}

QList<QJsonObject> FakeGitHubServer::requests() const
{
    QList<QJsonObject> entries;
    QFile log(m_logPath);
    if (!log.open(QIODevice::ReadOnly))
        return entries;
    while (!log.atEnd()) {
        const QByteArray line = log.readLine().trimmed();
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}

QStringList FakeGitHubServer::requestPaths() const
{
    QStringList paths;
    for (const QJsonObject &entry : requests())
        paths.append(entry.value("path"_L1).toString());
    return paths;
}

bool FakeGitHubServer::setStars(int count)
{
    return control("stars", count);
}

bool FakeGitHubServer::star(int index)
{
    return control("star", index);
}

bool FakeGitHubServer::unstar(int index)
{
    return control("unstar", index);
}

bool FakeGitHubServer::setArchivedEvery(int n)
{
    return control("archived-every", n);
}

bool FakeGitHubServer::setForksEvery(int n)
{
    return control("forks-every", n);
}

bool FakeGitHubServer::control(const QByteArray &command, int value)
{
    // The server replays the whole file on each request; one whole line per change.
    QFile file(m_controlPath);
    const QByteArray line = command + ' ' + QByteArray::number(value) + '\n';
    // A negative value is refused before the file is opened, so nothing is written. Append keeps
    // the earlier commands: setStars(5) then star(7) leaves "stars 5" and "star 7" on two lines.
    return value >= 0 && file.open(QIODevice::Append) && file.write(line) == line.size() && file.flush();
}

QString FakeGitHubServer::tokenHash(const QString &token)
{
    return QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
}

} // namespace velkarin::test
