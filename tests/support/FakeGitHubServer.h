#pragma once

#include "HelperProcess.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace velkarin::test {

// scripts/fake-github-server on 127.0.0.1 with an ephemeral port, for the
// lifetime of this object. See the script for the switches.
class FakeGitHubServer
{
public:
    // Starts the server; check isRunning() (QVERIFY) before use.
    explicit FakeGitHubServer(const QStringList &arguments);
    ~FakeGitHubServer();

    bool isRunning() const { return m_port > 0; }
    quint16 port() const { return m_port; }
    QString baseUrl() const;

    // One object per request received so far, in arrival order.
    QList<QJsonObject> requests() const;
    QStringList requestPaths() const;

    // What the log records for a token: SHA-256 of the text after "Bearer ".
    static QString tokenHash(const QString &token);

    // Changes to what the running server serves, from its next request on
    // (its --control file). False when the change could not be written.
    // The account starred exactly stars 0..count-1, in that order (as --stars).
    bool setStars(int count);
    // Star `index` now: the newest star (nothing if it already is one).
    bool star(int index);
    bool unstar(int index);
    // The user's repositories n, 2n, 3n, ... (counting from 1) are archived /
    // forks; 0: none (as --archived-every, --forks-every).
    bool setArchivedEvery(int n);
    bool setForksEvery(int n);

private:
    bool control(const QByteArray &command, int value);

    QTemporaryDir m_dir; // before the process: it holds the log the process writes
    QString m_logPath;
    QString m_controlPath;
    HelperProcess m_process;
    quint16 m_port = 0;
};

} // namespace velkarin::test
