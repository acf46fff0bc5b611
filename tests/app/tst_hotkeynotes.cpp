// What the user is told about Ctrl+Super+G while a desktop's GlobalShortcuts
// dialog decides it: the controller in-process, with the project's stand-in
// portal holding the bind open as GNOME 48's dialog does.
#include "app/AppDelegate.h"
#include "FakeGitHubServer.h"
#include "FakePortalProcess.h"
#include "StoredToken.h"
#include "platform/GnomeKeybinding.h"
#include "ui/SearchVM.h"
#include "ui/StatusMenu.h"

#include <QAction>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

using namespace velkarin;
using namespace velkarin::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString waiting = u"Ctrl+Super+G: waiting for your answer in the desktop's dialog."_s;
const QString notAdded = u"Ctrl+Super+G was not added in the desktop's dialog."_s;

QStringList noteTexts(const SearchVM &vm)
{
    QStringList texts;
    for (const PanelNote &note : vm.notes())
        texts << (note.linkText.isEmpty() ? note.text : note.text + u" ["_s + note.linkText + u"]"_s);
    return texts;
}

QString searchEntry(StatusMenu &menu)
{
    return menu.menu()->actions().at(2)->text();
}

bool setUpOffered(StatusMenu &menu)
{
    for (QAction *action : menu.menu()->actions()) {
        if (action->text().startsWith(u"Set up Ctrl+Super+G"_s))
            return action->isVisible();
    }
    return false;
}

} // namespace

class TestHotKeyNotes : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("XDG_CACHE_HOME", m_home.filePath(u"cache"_s).toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.filePath(u"config"_s).toUtf8());
        // GNOME: the desktop that keeps custom keybindings besides its portal.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        QCOMPARE(qgetenv("VELKARIN_HOTKEY_BACKEND"), QByteArray("portal"));
        if (!GnomeKeybinding::isAvailable())
            QSKIP("GNOME's media-keys settings schemas are not installed");
        QVERIFY2(test::storeToken(u"ghp_hot-key-notes"_s), test::noKeyring);
    }

    // Cancel in the dialog, then Ask again and Add: the foot of the panel
    // follows each step, the tray names the combination only once it is bound,
    // and the set-up of a second owner is offered only while there is none.
    void followsTheDesktopsDialog()
    {
        FakePortalProcess portal({u"--ask"_s});
        QVERIFY(portal.waitReady());
        FakeGitHubServer server(QStringList{});
        QVERIFY(server.isRunning());
        AppDelegate app(GitHubEndpoints(server.baseUrl(), server.baseUrl()), GitHubClient::Timeouts{.idle = 10s});
        app.launch();
        SearchVM &vm = app.viewModel();

        QTRY_VERIFY(noteTexts(vm).contains(waiting));
        QCOMPARE(searchEntry(app.statusMenu()), u"Search repos && orgs"_s);
        QVERIFY(!setUpOffered(app.statusMenu()));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(u"hotkey registration FAILED \\(status=2\\)"_s));
        QVERIFY(FakePortalProcess::answer(false));
        QTRY_VERIFY(noteTexts(vm).contains(notAdded + u" [Ask again…]"_s));
        QVERIFY(!noteTexts(vm).contains(waiting));
        QCOMPARE(noteTexts(vm).filter(u"[Set up Ctrl+Super+G…]"_s).size(), 1);
        QVERIFY(setUpOffered(app.statusMenu()));
        QCOMPARE(searchEntry(app.statusMenu()), u"Search repos && orgs"_s);
        QVERIFY(!app.hasHotKey());

        const auto askAgain = std::find_if(vm.notes().cbegin(), vm.notes().cend(), [](const PanelNote &note) {
            return note.action == PanelNote::Action::AskForHotKeyAgain;
        });
        QVERIFY(askAgain != vm.notes().cend());
        vm.runNote(*askAgain);
        QTRY_VERIFY(noteTexts(vm).contains(waiting));
        QVERIFY(noteTexts(vm).filter(u"Ctrl+Super+G"_s).size() == 1);
        QVERIFY(!setUpOffered(app.statusMenu()));
        QCOMPARE(FakePortalProcess::calls().count(u"CreateSession"_s), 2);

        QVERIFY(FakePortalProcess::answer(true));
        QTRY_VERIFY(app.hasHotKey());
        QVERIFY(noteTexts(vm).filter(u"Ctrl+Super+G"_s).isEmpty());
        QVERIFY(!setUpOffered(app.statusMenu()));
        QCOMPARE(searchEntry(app.statusMenu()), u"Search repos && orgs\tCtrl+Super+G"_s);
        // The cancelled session went; the bound one stays open.
        const QStringList calls = FakePortalProcess::calls();
        QCOMPARE(calls.count(u"Close"_s), 1);
        QVERIFY(calls.lastIndexOf(u"Close"_s) < calls.lastIndexOf(u"CreateSession"_s));
        QCOMPARE(FakePortalProcess::activate(u"ctrl-logo-g"_s), 1u);
    }
};

QTEST_MAIN(TestHotKeyNotes)
#include "tst_hotkeynotes.moc"
