// 200 refreshes (VELKARIN_SOAK_REFRESHES: another number) in quick succession, several always in flight, against a
// server with 2,600 repositories: through the client and through the app's
// controller. Prints resident memory at the start, after the first few and at
// the end; fails only on a crash, a failed sync, a wrong catalogue or an
// obvious leak.
#include "app/AppDelegate.h"
#include "core/Cache.h"
#include "FakeGitHubServer.h"
#include "github/GitHubClient.h"
#include "github/Keychain.h"
#include "StoredToken.h"
#include "SyncSetting.h"
#include "TestToken.h"

#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;
using namespace velkarin;
using test::FakeGitHubServer;

namespace {

const QString webBase = u"https://github.example"_s;
// Memory is read after the first few refreshes, and again at the end.
constexpr int warmUp = 10;
constexpr int orgCount = 3;
constexpr int repoCount = 2600;
// The sanitizer build asks for fewer: each refresh costs it many times more.
const int refreshes = [] {
    const int asked = qEnvironmentVariableIntValue("VELKARIN_SOAK_REFRESHES");
    return asked > warmUp ? asked : 200;
}();
constexpr int inFlight = 8;

qint64 rssKb(const char *field = "VmRSS:")
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(qsizetype(strlen(field))).trimmed().split(' ').first().toLongLong();
    return -1;
}

// What the fake server holds, written out from its own rules rather than read
// through the client: the organisations, then the first 25 pages of
// repositories, newest push first.
Items serverCatalogue()
{
    Items items;
    for (int i = 0; i < orgCount; ++i) {
        const QString login = u"org-%1"_s.arg(i, 3, 10, QChar(u'0'));
        const QString page = webBase + u'/' + login;
        items.append(Item(page, Kind::Org, login, u"Organization"_s, page, false, std::nullopt));
    }
    const qint64 baseTime = 1717243200; // the server's 2024-06-01T12:00:00Z
    for (int i = 0; i < GitHubClient::maxRepoPages * GitHubClient::pageSize; ++i) {
        const QString owner = i % 3 == 2 ? u"org-%1"_s.arg(i % orgCount, 3, 10, QChar(u'0')) : u"octocat"_s;
        const QString name = u"repo-%1"_s.arg(i, 4, 10, QChar(u'0'));
        const QString url = u"https://github.com/"_s + owner + u'/' + name;
        const QString pushed = QDateTime::fromSecsSinceEpoch(baseTime - i * 3600).toUTC().toString(Qt::ISODate);
        items.append(Item(url, Kind::Repo, name, owner, url, i % 4 == 1, pushed));
    }
    return items;
}

struct Figures {
    qint64 startKb = 0, warmKb = 0, endKb = 0, peakKb = 0;
    qint64 ms = 0;
};

// Starts `refreshes` runs, keeping up to `parallel` going, a new one as soon as
// there is room; `start` begins one and `finished` says how many have ended.
Figures drive(const std::function<void()> &start, const std::function<int()> &finished, int parallel)
{
    Figures f;
    f.startKb = rssKb();
    QElapsedTimer clock;
    clock.start();
    int started = 0;
    QTimer pump;
    QObject::connect(&pump, &QTimer::timeout, &pump, [&] {
        while (started < refreshes && started - finished() < parallel) {
            ++started;
            start();
        }
        if (!f.warmKb && finished() >= warmUp)
            f.warmKb = rssKb();
    });
    pump.start(2);
    (void)QTest::qWaitFor([&] { return finished() >= refreshes; }, 900000);
    f.ms = clock.elapsed();
    f.endKb = rssKb();
    f.peakKb = rssKb("VmHWM:");
    return f;
}

void report(const char *through, int parallel, const Figures &f)
{
    qInfo("soak through %s: %d refreshes, up to %d at once, %lld s; RSS start %lld MB, after %d %lld MB, "
          "end %lld MB, peak %lld MB",
          through, refreshes, parallel, f.ms / 1000, f.startKb / 1024, warmUp, f.warmKb / 1024, f.endKb / 1024,
          f.peakKb / 1024);
}

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT

    test::SyncSetting m_setting{test::reliabilityToken};
    Items m_expected;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(m_setting.setUp(), test::noKeyring);
        m_expected = serverCatalogue();
    }

    void cleanupTestCase() { QVERIFY(test::SyncSetting::tearDown()); }

    void throughTheClient()
    {
        FakeGitHubServer server({u"--orgs"_s, QString::number(orgCount), u"--repos"_s, QString::number(repoCount)});
        QVERIFY(server.isRunning());
        QFile::remove(Cache::filePath());
        GitHubClient client(GitHubEndpoints(server.baseUrl(), webBase), GitHubClient::Timeouts{.idle = 120s});
        int done = 0, failed = 0, wrong = 0;
        auto one = [&]() -> QCoro::Task<> {
            try {
                const Items items = (co_await client.sync()).items;
                if (items != m_expected)
                    ++wrong;
            } catch (...) {
                ++failed;
            }
            ++done;
        };
        const Figures f = drive([&] { one(); }, [&] { return done; }, inFlight);
        report("the client", inFlight, f);
        QCOMPARE(done, refreshes);
        QCOMPARE(failed, 0);
        QCOMPARE(wrong, 0);
        QCOMPARE(Cache::load(), m_expected);
        QVERIFY2(f.endKb < 4 * f.warmKb, "resident memory kept growing");
    }

    void throughTheController()
    {
        FakeGitHubServer server({u"--orgs"_s, QString::number(orgCount), u"--repos"_s, QString::number(repoCount)});
        QVERIFY(server.isRunning());
        QFile::remove(Cache::filePath());
        AppDelegate app(GitHubEndpoints(server.baseUrl(), webBase));
        int done = 0;
        connect(&app, &AppDelegate::refreshFinished, this, [&done] { ++done; });
        // The controller runs one sync at a time: each refresh starts once the last has ended.
        const Figures f = drive([&app] { app.refresh(); }, [&] { return done; }, 1);
        report("the controller", 1, f);
        QCOMPARE(done, refreshes);
        QCOMPARE(app.viewModel().all(), m_expected);
        QCOMPARE(Cache::load(), m_expected);
        QVERIFY2(f.endKb < 4 * f.warmKb, "resident memory kept growing");
    }
};

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
