// The real binary under a StatusNotifierItem tray, as KDE Plasma, GNOME's
// AppIndicator extension, waybar and Xfce's panel speak to it. This test is
// the tray: it owns org.kde.StatusNotifierWatcher on the session bus, with a
// host registered, and talks to the item the way a host does.
#include "FakeGitHubServer.h"
#include "github/Keychain.h"
#include "SniHost.h"
#include "XdgOpenStandIn.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;

namespace {

const QString testToken = u"ghp_sni-tray-test-token"_s;

struct IconImage
{
    int width = 0;
    int height = 0;
    QByteArray argb; // network byte order
};

double channel(double c)
{
    c /= 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(double r, double g, double b)
{
    return 0.2126 * channel(r) + 0.7152 * channel(g) + 0.0722 * channel(b);
}

// The share of the image's mostly opaque pixels that, drawn over `background`
// (0 black, 255 white), reach a WCAG contrast of 3:1 against it.
double legibleShare(const IconImage &image, int background)
{
    int opaque = 0;
    int legible = 0;
    const double bgLum = luminance(background, background, background);
    for (int i = 0; i + 3 < image.argb.size(); i += 4) {
        const double a = quint8(image.argb[i]) / 255.0;
        if (a < 0.5)
            continue;
        ++opaque;
        auto over = [&](int c) { return a * quint8(image.argb[i + c]) + (1 - a) * background; };
        const double lum = luminance(over(1), over(2), over(3));
        const double contrast = (std::max(lum, bgLum) + 0.05) / (std::min(lum, bgLum) + 0.05);
        if (contrast >= 3.0)
            ++legible;
    }
    return opaque ? double(legible) / opaque : 0.0;
}

bool waitFor(const std::function<bool()> &condition, int ms)
{
    return QTest::qWaitFor(condition, ms);
}

// The windows named "Velkarin" that are mapped on the X display.
QStringList visibleVelkarinWindows()
{
    QProcess xdotool;
    xdotool.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--name"_s, u"^Velkarin$"_s});
    xdotool.waitForFinished(5000);
    return QString::fromUtf8(xdotool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

} // namespace

class TestSni : public QObject
{
    Q_OBJECT

private:
    QDBusConnection m_bus = QDBusConnection::sessionBus();
    SniWatcher m_watcher;
    std::unique_ptr<FakeGitHubServer> m_server;
    QTemporaryDir m_dir;
    QProcess m_app;

    SniHost m_host{m_watcher, m_bus};

    QDBusMessage itemCall(const QString &interface, const QString &method, const QVariantList &args = {})
    {
        return m_host.itemCall(interface, method, args);
    }
    QVariant itemProperty(const QString &name) { return m_host.itemProperty(name); }
    QString menuPath() { return m_host.menuPath(); }
    QList<MenuEntry> menuLayout() { return m_host.menuLayout(); }
    void clickMenuEntry(const QString &label)
    {
        QVERIFY2(m_host.clickMenuEntry(label), qPrintable(u"no menu entry, or no answer: "_s + label));
    }

    void hidePanel()
    {
        // `velkarin --toggle` is the user's own way to hide a shown panel.
        if (visibleVelkarinWindows().isEmpty())
            return;
        QProcess::execute(QStringLiteral(VELKARIN_BINARY), {u"--toggle"_s});
        QVERIFY(waitFor([] { return visibleVelkarinWindows().isEmpty(); }, 5000));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY2(qEnvironmentVariableIsSet("DISPLAY"), "needs the X display of scripts/headless-session");
        QVERIFY(m_bus.isConnected());
        QVERIFY(m_bus.registerObject(SniWatcher::path, &m_watcher,
                                     QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                                         | QDBusConnection::ExportAllProperties));
        QVERIFY2(m_bus.registerService(SniWatcher::service), "another tray owns the watcher name");

        m_server = std::make_unique<FakeGitHubServer>(QStringList{u"--orgs"_s, u"2"_s, u"--repos"_s, u"150"_s});
        QVERIFY(m_server->isRunning());
        QCOMPARE(Keychain::set(testToken), Keychain::StoreOutcome::Stored);

        // The browser stand-in records what would have been opened.
        QVERIFY(m_dir.isValid());
        QVERIFY(XdgOpenStandIn::install(m_dir.path()));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(u"VELKARIN_GITHUB_API_URL"_s, m_server->baseUrl());
        env.insert(u"XDG_CACHE_HOME"_s, m_dir.filePath(u"cache"_s));
        XdgOpenStandIn::prependToPath(env, m_dir.path());
        m_app.setProcessEnvironment(env);
        m_app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_app.start(QStringLiteral(VELKARIN_BINARY), {});
        QVERIFY(m_app.waitForStarted());
    }

    void cleanupTestCase()
    {
        m_app.terminate();
        m_app.waitForFinished(5000);
        QCOMPARE(Keychain::clear(), Keychain::ClearOutcome::Cleared);
        m_bus.unregisterService(SniWatcher::service);
    }

    void itemRegistersWithTheWatcher()
    {
        QVERIFY2(waitFor([this] { return !m_watcher.itemService.isEmpty(); }, 15000),
                 "the item never registered: Qt fell back to another tray");
        QCOMPARE(itemProperty(u"Status"_s).toString(), u"Active"_s);
        QVERIFY(!menuPath().isEmpty());
    }

    void iconHasAThemeNameAndLegiblePixmaps()
    {
        QCOMPARE(itemProperty(u"IconName"_s).toString(), u"org.velkarin.Velkarin-symbolic"_s);

        const QDBusMessage reply = itemCall(u"org.freedesktop.DBus.Properties"_s, u"Get"_s,
                                            {u"org.kde.StatusNotifierItem"_s, u"IconPixmap"_s});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        const QDBusArgument argument = reply.arguments().first().value<QDBusVariant>().variant().value<QDBusArgument>();
        QList<IconImage> images;
        argument.beginArray();
        while (!argument.atEnd()) {
            IconImage image;
            argument.beginStructure();
            argument >> image.width >> image.height >> image.argb;
            argument.endStructure();
            images << image;
        }
        argument.endArray();
        QVERIFY(!images.isEmpty());
        bool hasTraySize = false;
        for (const IconImage &image : images) {
            QCOMPARE(image.argb.size(), image.width * image.height * 4);
            hasTraySize = hasTraySize || image.width == 22;
            const double onBlack = legibleShare(image, 0);
            const double onWhite = legibleShare(image, 255);
            const QByteArray what = QByteArray::number(image.width) + " px: " + QByteArray::number(onBlack, 'f', 2)
                + " legible on black, " + QByteArray::number(onWhite, 'f', 2) + " on white";
            QVERIFY2(onBlack >= 0.3 && onWhite >= 0.3, what.constData());
        }
        QVERIFY(hasTraySize);
    }

    void menuHoldsTheCommandsInOrder()
    {
        // The status line reads the catalogue's counts once the first sync is in.
        QVERIFY(waitFor([this] {
            const QList<MenuEntry> entries = menuLayout();
            return !entries.isEmpty() && entries.first().label == u"150 repos · 2 orgs"_s;
        }, 15000));
        const QList<MenuEntry> entries = menuLayout();
        QStringList labels;
        for (const MenuEntry &entry : entries)
            labels << (entry.separator ? u"--"_s : entry.label);
        QCOMPARE(labels, (QStringList{u"150 repos · 2 orgs"_s, u"--"_s, u"Search repos & orgs"_s, u"Refresh now"_s,
                                      u"--"_s, u"Accounts…"_s, u"Set GitHub token…"_s, u"Clear token"_s, u"--"_s,
                                      u"Check for Updates…"_s, u"--"_s, u"Quit Velkarin"_s}));
        QVERIFY(!entries.first().enabled);
        QVERIFY(entries.at(2).enabled);
    }

    void refreshNowStartsASync()
    {
        const qsizetype before = m_server->requests().size();
        clickMenuEntry(u"Refresh now"_s);
        QVERIFY(waitFor([&] { return m_server->requests().size() >= before + 3; }, 15000));
    }

    void searchEntryShowsThePanel()
    {
        hidePanel();
        clickMenuEntry(u"Search repos & orgs"_s);
        QVERIFY(waitFor([] { return visibleVelkarinWindows().size() == 1; }, 5000));
        hidePanel();
    }

    void activateShowsThePanelAndNoMenuWindow()
    {
        hidePanel();
        const QDBusMessage reply = itemCall(u"org.kde.StatusNotifierItem"_s, u"Activate"_s, {100, 10});
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QVERIFY(waitFor([] { return !visibleVelkarinWindows().isEmpty(); }, 5000));
        // Give a stray menu window the time to appear, then count every window
        // of the app that is mapped: the panel alone.
        QTest::qWait(500);
        QProcess search;
        search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s, QString::number(m_app.processId())});
        QVERIFY(search.waitForFinished(5000));
        const QStringList windows = QString::fromUtf8(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(windows.size(), 1);
        QProcess geometry;
        geometry.start(u"xdotool"_s, {u"getwindowgeometry"_s, u"--shell"_s, windows.first()});
        QVERIFY(geometry.waitForFinished(5000));
        QVERIFY2(geometry.readAllStandardOutput().contains("WIDTH=600"), "the window shown is not the panel");
        hidePanel();
    }
};

QTEST_GUILESS_MAIN(TestSni)
#include "tst_sni.moc"
