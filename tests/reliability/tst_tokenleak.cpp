// Runs after every other test: no test token may be found in the test log,
// under the session's home, cache, config, data and runtime directories, in
// the session directories under /tmp, or on any process's command line.
// The tokens are every "ghp_..." literal in the tests' sources. Findings name
// the place and the token's number, never the token.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace {

// Files bigger than this are read only up to it (no test writes anything near).
constexpr qint64 readLimit = 256 * 1024 * 1024;

struct Needle {
    int token;         // which token, counted from 1
    QByteArray bytes;  // one way the token could have been written out
};

// The forms a token takes when it is written somewhere: as is (UTF-8),
// percent-encoded, Base64, and a long plain-ASCII head, which survives
// escaping or a wrong text encoding of the rest.
QList<Needle> needlesFor(const QStringList &tokens)
{
    QList<Needle> needles;
    for (int i = 0; i < tokens.size(); ++i) {
        const QByteArray utf8 = tokens[i].toUtf8();
        for (const QByteArray &form : {utf8, QUrl::toPercentEncoding(tokens[i]), utf8.toBase64()})
            needles.append({i + 1, form});
        qsizetype head = 0;
        while (head < utf8.size() && uchar(utf8[head]) < 0x80 && utf8[head] != '\\')
            ++head;
        if (head >= 10 && head < utf8.size())
            needles.append({i + 1, utf8.left(head)});
    }
    return needles;
}

QStringList testTokens()
{
    QStringList tokens;
    const QRegularExpression literal(u"\"(ghp_[^\"\\\\\\n]{6,})\""_s);
    QDirIterator it(QStringLiteral(VELKARIN_SOURCE_DIR "/tests"), {u"*.cpp"_s, u"*.h"_s}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (const auto &match : literal.globalMatch(text))
            if (!tokens.contains(match.captured(1)))
                tokens.append(match.captured(1));
    }
    return tokens;
}

// "where: token N" for each needle found in `data`.
void scan(const QByteArray &data, const QString &where, const QList<Needle> &needles, QStringList &findings)
{
    for (const Needle &needle : needles) {
        const QString finding = u"%1: token %2"_s.arg(where).arg(needle.token);
        if (data.contains(needle.bytes) && !findings.contains(finding))
            findings.append(finding);
    }
}

void scanTree(const QString &root, const QList<Needle> &needles, QStringList &findings, int &files)
{
    if (root.isEmpty() || !QFileInfo(root).isDir())
        return;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        if (!info.isFile())
            continue; // sockets, fifos
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        ++files;
        scan(file.read(readLimit), path, needles, findings);
    }
}

} // namespace

class TestTokenLeak : public QObject
{
    Q_OBJECT

    QStringList m_tokens;
    QList<Needle> m_needles;

private Q_SLOTS:
    void initTestCase()
    {
        m_tokens = testTokens();
        // The client's, the keyring's and the reliability tests' tokens at least.
        QVERIFY2(m_tokens.size() >= 3, qPrintable(u"only %1 test tokens found"_s.arg(m_tokens.size())));
        m_needles = needlesFor(m_tokens);
        qInfo("looking for %lld test tokens in %lld forms", qlonglong(m_tokens.size()),
              qlonglong(m_needles.size()));
    }

    // The scanner would see a token written in any of the forms.
    void scannerFindsEachForm()
    {
        for (const Needle &needle : std::as_const(m_needles)) {
            QStringList findings;
            scan("log line: " + needle.bytes + " end", u"sample"_s, m_needles, findings);
            QVERIFY(findings.contains(u"sample: token %1"_s.arg(needle.token)));
        }
        QStringList none;
        // Built in pieces: a whole "ghp_..." literal here would count as a test token.
        scan(QByteArray("gh") + "p_ and the start of a token: " + m_needles.first().bytes.left(8), u"sample"_s,
             m_needles, none);
        QVERIFY(none.isEmpty());
    }

    void notInTheTestLog()
    {
        // CTest appends each test's command line and output here as the run goes on.
        const QString log = QStringLiteral(VELKARIN_BINARY_DIR "/Testing/Temporary");
        if (!QFileInfo::exists(log + u"/LastTest.log"_s))
            QSKIP("not run by CTest: no test log to read");
        QStringList findings;
        int files = 0;
        scanTree(log, m_needles, findings, files);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"; "_s)));
    }

    void notInTheSessionFiles()
    {
        QStringList roots;
        for (const char *variable : {"HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME",
                                     "XDG_RUNTIME_DIR", "VELKARIN_SESSION_DIR"})
            roots << qEnvironmentVariable(variable);
        for (const QString &dir : QDir(u"/tmp"_s).entryList({u"velkarin-session.*"_s}, QDir::Dirs | QDir::Hidden))
            roots << u"/tmp/"_s + dir;
        roots.removeAll(QString());
        roots.removeDuplicates();
        // The user's real home outside a session is not ours to read.
        if (qEnvironmentVariableIsEmpty("VELKARIN_SESSION_DIR"))
            QSKIP("not inside scripts/headless-session");
        QStringList findings;
        int files = 0;
        for (const QString &root : std::as_const(roots))
            scanTree(root, m_needles, findings, files);
        qInfo("scanned %d files under %lld directories", files, qlonglong(roots.size()));
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"; "_s)));
    }

    void notOnAnyCommandLine()
    {
        QStringList findings;
        int processes = 0;
        for (const QString &pid : QDir(u"/proc"_s).entryList(QDir::Dirs)) {
            bool isPid = false;
            pid.toInt(&isPid);
            if (!isPid)
                continue;
            QFile cmdline(u"/proc/"_s + pid + u"/cmdline"_s);
            if (!cmdline.open(QIODevice::ReadOnly))
                continue;
            ++processes;
            scan(cmdline.readAll(), u"command line of process "_s + pid, m_needles, findings);
        }
        QVERIFY(processes > 0);
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(u"; "_s)));
    }
};

QTEST_GUILESS_MAIN(TestTokenLeak)
#include "tst_tokenleak.moc"
