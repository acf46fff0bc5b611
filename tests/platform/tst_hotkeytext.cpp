/*
 * Fetches each data row, puts its desktop name into the environment and compares the text built
 * for G with the row's modifiers.
 */
#include "platform/HotKeyText.h"

#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

// The combination as each desktop writes it in its own shortcut settings.
class TestHotKeyText : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void forDesktop_data()
    {
        QTest::addColumn<QByteArray>("desktop");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("text");
        const int ctrlLogo = int(Qt::ControlModifier | Qt::MetaModifier);
        QTest::newRow("Plasma says Meta") << "KDE"_ba << ctrlLogo << u"Ctrl+Meta+G"_s;
        QTest::newRow("GNOME says Super") << "GNOME"_ba << ctrlLogo << u"Ctrl+Super+G"_s;
        QTest::newRow("Ubuntu's GNOME") << "ubuntu:GNOME"_ba << ctrlLogo << u"Ctrl+Super+G"_s;
        QTest::newRow("sway, or none said") << QByteArray() << ctrlLogo << u"Ctrl+Super+G"_s;
        // The flags are joined in another order than the text names them, so the order Ctrl, Alt,
        // Shift, Meta must come from forDesktop().
        QTest::newRow("every modifier, in order")
            << "KDE"_ba << int(Qt::ShiftModifier | Qt::MetaModifier | Qt::AltModifier | Qt::ControlModifier)
            << u"Ctrl+Alt+Shift+Meta+G"_s;
    }

    void forDesktop()
    {
        QFETCH(QByteArray, desktop);
        QFETCH(int, modifiers);
        QFETCH(QString, text);
        // Set anew for each row, because the variable outlives the row in this process; an empty
        // array stands for a desktop that names itself nowhere.
        qputenv("XDG_CURRENT_DESKTOP", desktop);
        QCOMPARE(HotKeyText::forDesktop(Qt::Key_G, Qt::KeyboardModifiers(modifiers)), text);
    }
};

QTEST_GUILESS_MAIN(TestHotKeyText)
#include "tst_hotkeytext.moc"
