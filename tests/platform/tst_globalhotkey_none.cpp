/*
 * Checks that a hot key registration on the offscreen platform ends in a refusal that arrives
 * later from the event loop, with a null hot key, one warning and no action left in the table
 * under ids 1 and 2.
 */
#include "platform/GlobalHotKey.h"

#include <QGuiApplication>
#include <QTest>

using namespace velkarin;

// Under a platform with no global hot keys (offscreen here), every
// registration is refused the same way a taken combination is.
class TestGlobalHotKeyNone : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWithOneLineAndNoTableEntry()
    {
        QCOMPARE(QGuiApplication::platformName(), QStringLiteral("offscreen"));
        // Ignored messages are matched first, and each ignoreMessage() below covers a single line,
        // so a second warning for the same refusal would fail the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("hotkey registration")));
        for (quint32 id = 1; id <= 2; ++id) {
            QTest::ignoreMessage(QtWarningMsg,
                                 "Velkarin: hotkey registration FAILED (status=-1) — the desktop offers no "
                                 "global-shortcut service; bind `velkarin --toggle` to a key: see README");
            bool answered = false;
            bool ran = false;
            GlobalHotKey::create(Qt::Key_G, Qt::ControlModifier | Qt::MetaModifier, [&ran] { ran = true; }, this,
                                 [&answered](std::unique_ptr<GlobalHotKey> hotKey, HotKeyStatus) {
                                     answered = true;
                                     QVERIFY(!hotKey);
                                 });
            QVERIFY(!answered); // never from within create()
            QTRY_VERIFY(answered);
            QVERIFY(!GlobalHotKey::hasAction(id));
            QVERIFY(!ran);
        }
    }
};

QTEST_MAIN(TestGlobalHotKeyNone)
#include "tst_globalhotkey_none.moc"
