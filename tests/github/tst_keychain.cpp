#include "BuildConfig.h"
#include "github/Keychain.h"
#include "PrivateBus.h"
#include "StoredToken.h"

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <thread>
#include <vector>

#include <libsecret/secret.h>

using namespace Qt::StringLiterals;
using velkarin::test::PrivateBus;
using namespace velkarin;

namespace {

// Direct libsecret access, to look at the keyring behind Keychain's back.
struct Raw {
    static SecretService *service()
    {
        return secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, nullptr);
    }

    static GHashTable *attributes(const char *extraKey = nullptr, const char *extraValue = nullptr)
    {
        GHashTable *table = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
        g_hash_table_insert(table, g_strdup("service"), g_strdup(build::appId));
        g_hash_table_insert(table, g_strdup("account"), g_strdup("github-token"));
        if (extraKey)
            g_hash_table_insert(table, g_strdup(extraKey), g_strdup(extraValue));
        return table;
    }

    // Items carrying service + account, with their labels (or D-Bus object paths).
    static QStringList labels(bool paths = false)
    {
        QStringList result;
        SecretService *s = service();
        if (!s)
            return {u"<no service>"_s};
        GHashTable *attrs = attributes();
        GList *items = secret_service_search_sync(s, nullptr, attrs, SECRET_SEARCH_ALL, nullptr, nullptr);
        for (GList *l = items; l; l = l->next) {
            if (paths) {
                result << QString::fromUtf8(g_dbus_proxy_get_object_path(G_DBUS_PROXY(l->data)));
                continue;
            }
            gchar *label = secret_item_get_label(SECRET_ITEM(l->data));
            result << QString::fromUtf8(label);
            g_free(label);
        }
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attrs);
        g_object_unref(s);
        return result;
    }

    // Stores bytes the way another tool would: no schema name, maybe an extra attribute.
    static bool store(const QByteArray &bytes, const char *extraKey = nullptr, const char *extraValue = nullptr)
    {
        SecretService *s = service();
        if (!s)
            return false;
        GHashTable *attrs = attributes(extraKey, extraValue);
        SecretValue *value = secret_value_new(bytes.constData(), bytes.size(), "text/plain");
        const bool ok = secret_service_store_sync(s, nullptr, attrs, SECRET_COLLECTION_DEFAULT, "other tool", value,
                                                  nullptr, nullptr);
        secret_value_unref(value);
        g_hash_table_unref(attrs);
        g_object_unref(s);
        return ok;
    }
};


// Claims every path and never replies: a Secret Service that hangs.
class SilentObject : public QDBusVirtualObject
{
public:
    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &, const QDBusConnection &) override { return true; }
};

// Runs keychain_probe with the calls given, on the bus given; its output lines.
QStringList probe(const QString &busAddress, const QStringList &calls, qint64 *elapsedMs = nullptr)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"DBUS_SESSION_BUS_ADDRESS"_s, busAddress);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral(KEYCHAIN_PROBE), calls);
    // Keep our own event loop turning while the probe runs: it may be talking to us.
    if (!QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 60000)) {
        process.kill();
        process.waitForFinished();
        return {u"<probe hung>"_s};
    }
    if (elapsedMs)
        *elapsedMs = timer.elapsed();
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    return out.split(u'\n', Qt::SkipEmptyParts);
}

// Slots of other accounts; one is a prefix of the other, as a careless match would confuse.
const QString slotB = u"github-token:a2b4c6"_s;
const QString slotC = u"github-token:a2b4c6d8"_s;

QString readText(const QString &slot)
{
    const Keychain::Token token = Keychain::read(Keychain::Unlock::DontAsk, slot);
    return token.lookup == Keychain::Lookup::Found ? token.text() : u"<absent>"_s;
}

} // namespace

class TestKeychain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(test::storeToken(u"reachable?"_s), test::noKeyring);
    }

    void init()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, slotB), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, slotC), Keychain::ClearOutcome::Cleared);
    }
    void cleanupTestCase() { init(); }

    void absentWhenNothingStored()
    {
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
        QCOMPARE(Keychain::presence(), Keychain::Presence::Absent);
    }

    void hasFollowsSetAndClear()
    {
        QCOMPARE(Keychain::set(u""_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::presence(), Keychain::Presence::Present); // the empty string is a present token
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::presence(), Keychain::Presence::Absent);
    }

    void roundTrip_data()
    {
        QTest::addColumn<QString>("token");
        QTest::newRow("ascii") << u"ghp_16C7e42F292c6912E7710c838347Ae178B4a"_s;
        QTest::newRow("non-ASCII") << u"tøkén-日本語-🔑-Ωμέγα"_s;
        QTest::newRow("empty string is a present token") << u""_s;
        QTest::newRow("white space kept, not trimmed") << u"  tok en\n\t"_s;
        QTest::newRow("leading BOM kept") << u"\uFEFFtoken"_s;
    }
    void roundTrip()
    {
        QFETCH(QString, token);
        QCOMPARE(Keychain::set(token), Keychain::StoreOutcome::Stored);
        const std::optional<QString> read = test::storedToken();
        QVERIFY(read.has_value());
        // Compare without printing: QCOMPARE would show the token on failure.
        QVERIFY2(*read == token, "the token read back differs from the one stored");
        QCOMPARE(Raw::labels(), QStringList{u"Velkarin GitHub token"_s});
    }

    void replaceLeavesOneItemWithTheNewToken()
    {
        QCOMPARE(Keychain::set(u"first"_s), Keychain::StoreOutcome::Stored);
        const QStringList before = Raw::labels(true);
        QCOMPARE(before.size(), 1);
        QCOMPARE(Keychain::set(u"second"_s), Keychain::StoreOutcome::Stored);
        QVERIFY(test::storedToken() == u"second"_s);
        // The same item, rewritten in place: there was no moment without a token.
        QCOMPARE(Raw::labels(true), before);
    }

    void replaceRemovesAnItemFromAnotherTool()
    {
        // Different extra attributes, so the service's own replace does not catch it.
        QVERIFY(Raw::store("old", "note", "written by hand"));
        QCOMPARE(Keychain::set(u"new"_s), Keychain::StoreOutcome::Stored);
        QVERIFY(test::storedToken() == u"new"_s);
        QCOMPARE(Raw::labels(), QStringList{u"Velkarin GitHub token"_s});
    }

    void itemFromAnotherToolIsRead()
    {
        QVERIFY(Raw::store("handmade"));
        QVERIFY(test::storedToken() == u"handmade"_s);
    }

    void invalidUtf8ReadsAbsent()
    {
        QVERIFY(Raw::store(QByteArray("tok\xff\xfe", 5)));
        QCOMPARE(Raw::labels().size(), 1);
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
    }

    void clearRemovesTheToken()
    {
        QCOMPARE(Keychain::set(u"doomed"_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
        QVERIFY(Raw::labels().isEmpty());
    }

    void clearWithNothingStored()
    {
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::read(Keychain::Unlock::DontAsk).lookup, Keychain::Lookup::Absent);
    }

    void slotsAreStoredReadAndClearedApart()
    {
        const QString label = u"Velkarin GitHub token (ghe.example.com)"_s;
        QCOMPARE(Keychain::set(u"token-a"_s), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::set(u"token-b"_s, Keychain::Unlock::DontAsk, slotB, label), Keychain::StoreOutcome::Stored);
        QCOMPARE(Keychain::presence(slotC), Keychain::Presence::Absent);
        QCOMPARE(Keychain::set(u"token-c"_s, Keychain::Unlock::DontAsk, slotC), Keychain::StoreOutcome::Stored);
        // Each slot reads its own token; storing one replaced none of the others.
        QVERIFY(readText(QString::fromLatin1(Keychain::legacySlot)) == u"token-a"_s);
        QVERIFY(readText(slotB) == u"token-b"_s);
        QVERIFY(readText(slotC) == u"token-c"_s);
        QCOMPARE(Raw::labels(), QStringList{u"Velkarin GitHub token"_s});

        QCOMPARE(Keychain::set(u"token-b2"_s, Keychain::Unlock::DontAsk, slotB, label), Keychain::StoreOutcome::Stored);
        QVERIFY(readText(slotB) == u"token-b2"_s);
        QVERIFY(readText(slotC) == u"token-c"_s);
        QVERIFY(test::storedToken() == u"token-a"_s);

        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, slotB), Keychain::ClearOutcome::Cleared);
        QCOMPARE(Keychain::presence(slotB), Keychain::Presence::Absent);
        QCOMPARE(Keychain::presence(slotC), Keychain::Presence::Present);
        QCOMPARE(Keychain::presence(), Keychain::Presence::Present);
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        QVERIFY(readText(slotC) == u"token-c"_s);
    }

    void legacyItemIsTheDefaultSlots()
    {
        // The item an earlier version (or another tool) wrote, account = "github-token".
        QVERIFY(Raw::store("from-before"));
        QVERIFY(test::storedToken() == u"from-before"_s);
        QVERIFY(readText(QString::fromLatin1(Keychain::legacySlot)) == u"from-before"_s);
        QVERIFY(readText(slotB) == u"<absent>"_s);
        QCOMPARE(Keychain::presence(slotB), Keychain::Presence::Absent);
        QCOMPARE(Keychain::clear(Keychain::Unlock::DontAsk, slotB), Keychain::ClearOutcome::Cleared);
        QVERIFY(test::storedToken() == u"from-before"_s);
    }

    void callableFromManyThreadsAtOnce()
    {
        QCOMPARE(Keychain::set(u"shared"_s), Keychain::StoreOutcome::Stored);
        std::atomic<int> good{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&good] {
                if (test::storedToken() == u"shared"_s)
                    ++good;
            });
        for (std::thread &t : threads)
            t.join();
        QCOMPARE(good.load(), 8);
    }

    void noSecretServiceOnTheBus()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QCOMPARE(probe(bus.address(), {u"get"_s, u"set"_s, u"get"_s, u"clear"_s}),
                 (QStringList{u"unreachable"_s, u"not set: no service"_s, u"unreachable"_s, u"unreachable"_s}));
    }

    void noBusAtAll()
    {
        QTemporaryDir dir;
        QCOMPARE(probe(u"unix:path="_s + dir.filePath(u"nothing-here"_s), {u"get"_s, u"set"_s, u"clear"_s}),
                 (QStringList{u"unreachable"_s, u"not set: no service"_s, u"unreachable"_s}));
    }

    void hungSecretServiceIsBounded()
    {
        PrivateBus bus;
        QVERIFY(!bus.address().isEmpty());
        QDBusConnection connection = QDBusConnection::connectToBus(bus.address(), u"silent-secrets"_s);
        QVERIFY(connection.isConnected());
        SilentObject silent;
        QVERIFY(connection.registerVirtualObject(u"/"_s, &silent, QDBusConnection::SubPath));
        QVERIFY(connection.registerService(u"org.freedesktop.secrets"_s));

        qint64 elapsed = 0;
        QCOMPARE(probe(bus.address(), {u"get"_s}, &elapsed), QStringList{u"unreachable"_s});
        // Not a speed check: it shows the service really hung and the limit, not
        // an error reply, ended the call.
        QVERIFY2(elapsed >= Keychain::waitLimit.count() * 9 / 10, qPrintable(QString::number(elapsed)));

        connection.unregisterService(u"org.freedesktop.secrets"_s);
        QDBusConnection::disconnectFromBus(u"silent-secrets"_s);
    }
};

QTEST_GUILESS_MAIN(TestKeychain)
#include "tst_keychain.moc"
