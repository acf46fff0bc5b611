#include "platform/GhCli.h"

#include <QCoroProcess>
#include <QLoggingCategory>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#include <algorithm>
#include <chrono>

namespace velkarin::GhCli {

namespace {

Q_LOGGING_CATEGORY(lcGhCli, "velkarin.ghcli", QtWarningMsg)

using namespace std::chrono_literals;

// gh answers both questions from its own files or its keyring entry, well
// within a second; longer means it waits on something (a locked keyring, a
// stuck file) that will not come while we wait.
constexpr auto answerBound = 5s;

// Far beyond any login or token: more is not an answer.
constexpr qint64 outputLimit = 4096;

bool isPlainHost(const QString &host)
{
    // Dot-separated labels of [a-z0-9-] that neither start nor end with '-',
    // then an optional port: nothing gh could take for an option or a path.
    static const QRegularExpression plain(QStringLiteral(
        "\\A[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?(?:\\.[a-z0-9](?:[a-z0-9-]{0,61}[a-z0-9])?)*(?::([0-9]{1,5}))?\\z"));
    if (host.size() > 253 + 6)
        return false;
    const auto match = plain.match(host);
    if (!match.hasMatch())
        return false;
    if (match.hasCaptured(1)) {
        const int port = match.captured(1).toInt();
        return port >= 1 && port <= 65535;
    }
    return true;
}

// Ours, so that gh's own folder (GH_CONFIG_DIR) and the keyring's session
// still hold, with its questions, its update check and its colours turned off.
// Without the token variables: gh hands GH_ENTERPRISE_TOKEN out for any host
// it is asked about, and GH_TOKEN for several, so one host's token would be
// stored as another's. The sign-in gh keeps for the host is the one offered.
QProcessEnvironment environmentForGh()
{
    auto environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable : {"GH_TOKEN", "GITHUB_TOKEN", "GH_ENTERPRISE_TOKEN", "GITHUB_ENTERPRISE_TOKEN", "GH_HOST"})
        environment.remove(QString::fromLatin1(variable));
    environment.insert(QStringLiteral("GH_PROMPT_DISABLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GH_NO_UPDATE_NOTIFIER"), QStringLiteral("1"));
    environment.insert(QStringLiteral("NO_COLOR"), QStringLiteral("1"));
    // Both make gh write as to a terminal even into our pipe.
    environment.remove(QStringLiteral("GH_FORCE_TTY"));
    environment.remove(QStringLiteral("CLICOLOR_FORCE"));
    return environment;
}

// One line of printable ASCII without spaces, the final newline taken off in
// place (no copy of a secret is made). Anything else is not an answer.
bool takeLine(QByteArray &out)
{
    qsizetype size = out.size();
    if (size > 0 && out.at(size - 1) == '\n')
        --size;
    if (size > 0 && out.at(size - 1) == '\r')
        --size;
    if (size == 0 || size > outputLimit)
        return false;
    for (qsizetype i = 0; i < size; ++i) {
        const auto c = uchar(out.at(i));
        if (c <= 0x20 || c >= 0x7f)
            return false;
    }
    out.truncate(size);
    return true;
}

// Runs gh with `arguments` and gives its standard output when it exits 0 in
// time; the output is held as a secret from the first moment, whatever it is.
QCoro::Task<std::optional<SecretBytes>> ask(QString host, QStringList arguments)
{
    const QString gh = QStandardPaths::findExecutable(QStringLiteral("gh"));
    if (gh.isEmpty())
        co_return std::nullopt;

    QProcess process;
    process.setProgram(gh);
    process.setArguments(arguments);
    process.setProcessEnvironment(environmentForGh());
    process.setStandardInputFile(QProcess::nullDevice());
    // What gh says on stderr is for a terminal, not for our log.
    process.setStandardErrorFile(QProcess::nullDevice());
    bool flooded = false;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &process, [&process, &flooded] {
        if (process.bytesAvailable() > outputLimit) {
            flooded = true;
            process.kill();
        }
    });

    const auto deadline = std::chrono::steady_clock::now() + answerBound;
    process.start(QIODevice::ReadOnly);
    co_await qCoro(process).waitForStarted(answerBound);
    if (process.state() == QProcess::Running) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        co_await qCoro(process).waitForFinished(std::max(left, 1ms));
    }
    bool stopped = false;
    if (process.state() != QProcess::NotRunning) {
        stopped = true;
        process.kill();
        // Prompt after SIGKILL; bounded all the same.
        process.waitForFinished(1000);
    }

    // Whatever was read goes into wiped memory, answer or not.
    QByteArray out = process.readAllStandardOutput();
    const bool exitedWell = !stopped && !flooded && process.error() == QProcess::UnknownError
        && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    if (!exitedWell || !takeLine(out)) {
        SecretBytes gone(std::move(out));
        if (stopped)
            qCWarning(lcGhCli, "gh gave no answer for %s within %lld s; stopped it", qUtf8Printable(host),
                      static_cast<long long>(answerBound.count()));
        else if (exitedWell || flooded)
            qCWarning(lcGhCli, "gh answered something unusable for %s", qUtf8Printable(host));
        else
            qCInfo(lcGhCli, "gh said no sign-in for %s", qUtf8Printable(host));
        co_return std::nullopt;
    }
    co_return SecretBytes(std::move(out));
}

} // namespace

bool isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("gh")).isEmpty();
}

QCoro::Task<std::optional<QString>> login(QString host)
{
    if (!isPlainHost(host))
        co_return std::nullopt;
    // A named list: GCC 12 cannot make a coroutine's frame from a braced one.
    const QStringList arguments{QStringLiteral("config"), QStringLiteral("get"), QStringLiteral("user"),
                                QStringLiteral("--host"), host};
    const auto answer = co_await ask(host, arguments);
    if (!answer)
        co_return std::nullopt;
    // A GitHub login; Enterprise Managed Users' carry "_shortcode".
    static const QRegularExpression loginPattern(QStringLiteral("\\A[A-Za-z0-9][A-Za-z0-9_.-]{0,99}\\z"));
    const QString name = QString::fromLatin1(answer->bytes());
    if (!loginPattern.match(name).hasMatch()) {
        qCWarning(lcGhCli, "gh answered something unusable for %s", qUtf8Printable(host));
        co_return std::nullopt;
    }
    co_return name;
}

QCoro::Task<std::optional<SecretBytes>> token(QString host)
{
    if (!isPlainHost(host))
        co_return std::nullopt;
    const QStringList arguments{QStringLiteral("auth"), QStringLiteral("token"), QStringLiteral("--hostname"), host};
    co_return co_await ask(host, arguments);
}

} // namespace velkarin::GhCli
