// The accounts window from the keyboard and the mouse: what each command
// asks for, which commands apply to the selected row, that the selection
// follows its account through new rows, and that a failure reads in red.
#include "ui/AccountsWindow.h"
#include "ui/Theme.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The id decides the defaults: row(u"a"_s) gets the login user-a on github.com, while the id ghe
// gets the host ghe.example.com/dev. An empty login falls back to user- plus the id.
AccountRow row(const QString &id, const QString &login = {})
{
    AccountRow r;
    r.id = id;
    r.host = id == u"ghe"_s ? u"ghe.example.com/dev"_s : u"github.com"_s;
    r.login = login.isEmpty() ? u"user-"_s + id : login;
    r.kind = u"Classic token"_s;
    r.state = u"Synced 2 min ago — 12 repos"_s;
    return r;
}

// One default row per id in the given order, so an id's index in ids is also its row number;
// selectionFollowsItsAccount relies on that.
QList<AccountRow> rows(const QStringList &ids)
{
    QList<AccountRow> out;
    for (const QString &id : ids)
        out.append(row(id));
    return out;
}

// Found by object name: if the window names its list differently, this returns null and callers
// that dereference it crash.
QListWidget *list(AccountsWindow &w) { return w.findChild<QListWidget *>(u"accountList"_s); }

// The name is the button's objectName, not its label. The result is null when no QPushButton below
// the window has it.
QPushButton *button(AccountsWindow &w, const char *name)
{
    return w.findChild<QPushButton *>(QString::fromLatin1(name));
}

// The row counts from zero in the order given to setRows(), so call this after setRows().
void select(AccountsWindow &w, int row) { list(w)->setCurrentRow(row); }

// Fixed colours for a light and a dark scheme, so that the colour test does not hang on the
// desktop's theme. Roles not set here keep what a default QPalette gives them.
QPalette palette(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x26, 0x26, 0x2a) : QColor(0xf5, 0xf5, 0xf7);
    const QColor base = dark ? QColor(0x1c, 0x1c, 0x1f) : Qt::white;
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf5) : QColor(0x1d, 0x1d, 0x1f);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The open removal question, once it shows.
QMessageBox *confirmation(AccountsWindow &w)
{
    QMessageBox *box = nullptr;
    // Runs the event loop until the box exists and is visible, or the default timeout of five
    // seconds is over. The lookup is repeated in each poll because the box may not exist yet when
    // the wait begins.
    const bool shown = QTest::qWaitFor([&] {
        box = w.findChild<QMessageBox *>(u"confirmRemoval"_s);
        return box && box->isVisible();
    });
    // After a timeout box may still point to a dialog that is hidden, so shown decides and not the
    // pointer.
    return shown ? box : nullptr;
}

// Pixels of a rendered list close to `colour` (text is anti-aliased: only its core matches).
int pixelsNear(const QImage &image, const QColor &colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The distance is the sum of the three channel differences. For the colour (200, 40,
            // 40) a pixel of (220, 60, 60) is 60 away and counts, while (230, 70, 70) is 90 away
            // and does not.
            if (std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green())
                    + std::abs(c.blue() - colour.blue())
                < 80)
                ++n;
        }
    }
    return n;
}

} // namespace

// Each test builds a window of its own. Where a function has a partner ending in _data, Qt Test
// runs it once per row of that table, and QFETCH finds a column by the variable's name, so the two
// must match. Tests that send keys call present() and wait for the window to become active first,
// since shortcuts and focusWidget() depend on the active window.
class TestAccountsWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Focus starts on the list, and Tab visits every control once, each with
    // a name a screen reader can say.
    void tabReachesEveryControl()
    {
        AccountsWindow w;
        w.setRows(rows({u"a"_s, u"b"_s, u"c"_s}));
        select(w, 1); // every command applies to a middle row
        w.present();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QCOMPARE(QApplication::focusWidget(), list(w));

        // Compared element by element with visited, so the order counts as well as the set. A
        // control that takes Tab focus and is added to the window needs its place here.
        const QList<QWidget *> expected = {list(w),
                                           button(w, "addAccount"),
                                           button(w, "replaceToken"),
                                           button(w, "removeAccount"),
                                           button(w, "moveUp"),
                                           button(w, "moveDown"),
                                           w.findChild<QWidget *>(u"recentFirst"_s),
                                           w.findChild<QWidget *>(u"rememberRecent"_s),
                                           w.findChild<QWidget *>(u"includeStarred"_s),
                                           w.findChild<QWidget *>(u"hideArchived"_s),
                                           w.findChild<QWidget *>(u"hideForks"_s),
                                           button(w, "closeAccounts")};
        QList<QWidget *> visited;
        // Stops once focus returns to a widget already seen, normally the list after the twelfth
        // Tab. The limit of 20 lies above the twelve controls expected and ends the loop if focus
        // never comes round.
        for (int i = 0; i < 20; ++i) {
            QWidget *focus = QApplication::focusWidget();
            if (visited.contains(focus))
                break;
            visited.append(focus);
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        // The object names make a mismatch readable; the pointers compared below would say nothing
        // in a failure message.
        QStringList names;
        for (QWidget *control : visited)
            names << control->objectName();
        QVERIFY2(visited == expected, qPrintable(names.join(u", "_s)));
        for (QWidget *control : visited) {
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(),
                     qPrintable(control->objectName()));
        }
    }

    // The selected column indexes the accounts a, b and c. expectedDelta is the second argument of
    // moveRequested: 1 for down, -1 for up.
    void altArrowsMoveTheAccount_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("expectedDelta"); // 0: nothing asked

        QTest::newRow("Alt+Down on a middle row moves it down") << 1 << int(Qt::Key_Down) << 1;
        QTest::newRow("Alt+Up on a middle row moves it up") << 1 << int(Qt::Key_Up) << -1;
        QTest::newRow("Alt+Up on the first row asks nothing") << 0 << int(Qt::Key_Up) << 0;
        QTest::newRow("Alt+Down on the last row asks nothing") << 2 << int(Qt::Key_Down) << 0;
    }

    // Presses the key with Alt on the list and reads what the window asks for: row 1 with Down
    // must give one moveRequested with b and 1. Nothing answers the request with new rows here, so
    // the selection must still be on the same id afterwards.
    void altArrowsMoveTheAccount()
    {
        QFETCH(int, selected);
        QFETCH(int, key);
        QFETCH(int, expectedDelta);
        AccountsWindow w;
        const QList<AccountRow> accounts = rows({u"a"_s, u"b"_s, u"c"_s});
        w.setRows(accounts);
        select(w, selected);
        w.present();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        // Set up after the window is ready and just before the key, so that it counts only what
        // the key causes.
        QSignalSpy moves(&w, &AccountsWindow::moveRequested);

        QTest::keyClick(list(w), Qt::Key(key), Qt::AltModifier);

        if (expectedDelta == 0) {
            QCOMPARE(moves.size(), 0);
        } else {
            QCOMPARE(moves.size(), 1);
            QCOMPARE(moves.at(0).at(0).toString(), accounts.at(selected).id);
            QCOMPARE(moves.at(0).at(1).toInt(), expectedDelta);
        }
        // The key moves the account, not the selection to a neighbour.
        QCOMPARE(w.selectedId(), accounts.at(selected).id);
    }

    // The answer remove clicks the confirming button and escape presses Escape; any other text is
    // sent as Return.
    void removalIsConfirmed_data()
    {
        QTest::addColumn<bool>("byKey"); // Delete, else the Remove button
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("removes");

        QTest::newRow("Delete, then Remove") << true << u"remove"_s << true;
        QTest::newRow("Delete, then Escape") << true << u"escape"_s << false;
        QTest::newRow("Delete, then Return: Remove is not the default") << true << u"return"_s << false;
        QTest::newRow("the Remove button, then Remove") << false << u"remove"_s << true;
        QTest::newRow("the Remove button, then Escape") << false << u"escape"_s << false;
    }

    // Follows a removal from the command to the answer. removeRequested must stay silent until the
    // confirming button is clicked, and must then carry the id ghe, not the login or host that the
    // question shows.
    void removalIsConfirmed()
    {
        QFETCH(bool, byKey);
        QFETCH(QString, answer);
        QFETCH(bool, removes);
        AccountsWindow w;
        // The middle row has a login and a host that its neighbours lack, so a question about the
        // wrong account fails the text check.
        w.setRows({row(u"a"_s), row(u"ghe"_s, u"mara-k"_s), row(u"c"_s)});
        select(w, 1);
        w.present();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy removals(&w, &AccountsWindow::removeRequested);

        if (byKey)
            QTest::keyClick(list(w), Qt::Key_Delete);
        else
            button(w, "removeAccount")->click();
        // This relies on the command returning while the question is open. If the box ran its own
        // blocking loop, the key press or click above would not return before an answer, and the
        // answer is only given below.
        QMessageBox *box = confirmation(w);
        QVERIFY(box);
        QCOMPARE(removals.size(), 0); // nothing before the answer
        // It names the account it would remove.
        QVERIFY2(box->text().contains(u"mara-k"_s) && box->text().contains(u"ghe.example.com/dev"_s),
                 qPrintable(box->text()));

        if (answer == u"remove"_s)
            box->findChild<QPushButton *>(u"confirmRemove"_s)->click();
        else
            QTest::keyClick(box, answer == u"escape"_s ? Qt::Key_Escape : Qt::Key_Return);

        // Waits for the box to be gone as a child, not just hidden, because findChild() also finds
        // hidden ones. The count is read after that, when the answer has been dealt with.
        QTRY_VERIFY(!w.findChild<QMessageBox *>(u"confirmRemoval"_s));
        QCOMPARE(removals.size(), removes ? 1 : 0);
        if (removes)
            QCOMPARE(removals.at(0).at(0).toString(), u"ghe"_s);
    }

    // The command is either a key name or a button's objectName. The signal column holds this
    // test's own labels (add, replace, up, down), not the names of Qt signals. The id stays empty
    // for adding, which names no account.
    void commandsAskForTheSelectedAccount_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("signal");
        QTest::addColumn<QString>("id");

        QTest::newRow("Insert adds") << u"Insert"_s << u"add"_s << QString();
        QTest::newRow("Ctrl+N adds") << u"Ctrl+N"_s << u"add"_s << QString();
        QTest::newRow("Add… adds") << u"addAccount"_s << u"add"_s << QString();
        QTest::newRow("Replace token… names the selected account") << u"replaceToken"_s << u"replace"_s << u"b"_s;
        QTest::newRow("Move up moves the selected account") << u"moveUp"_s << u"up"_s << u"b"_s;
        QTest::newRow("Move down moves the selected account") << u"moveDown"_s << u"down"_s << u"b"_s;
    }

    // All three signals are watched for every command, so one that sends the right request and a
    // wrong one besides fails too.
    void commandsAskForTheSelectedAccount()
    {
        QFETCH(QString, command);
        QFETCH(QString, signal);
        QFETCH(QString, id);
        AccountsWindow w;
        w.setRows(rows({u"a"_s, u"b"_s, u"c"_s}));
        select(w, 1);
        w.present();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QSignalSpy adds(&w, &AccountsWindow::addRequested);
        QSignalSpy replaces(&w, &AccountsWindow::replaceTokenRequested);
        QSignalSpy moves(&w, &AccountsWindow::moveRequested);

        // Only the two key names are special; any other command is looked up as a button and
        // clicked with the mouse.
        if (command == u"Insert"_s)
            QTest::keyClick(list(w), Qt::Key_Insert);
        else if (command == u"Ctrl+N"_s)
            QTest::keyClick(list(w), Qt::Key_N, Qt::ControlModifier);
        else
            QTest::mouseClick(w.findChild<QPushButton *>(command), Qt::LeftButton);

        QCOMPARE(adds.size(), signal == u"add"_s ? 1 : 0);
        QCOMPARE(replaces.size(), signal == u"replace"_s ? 1 : 0);
        // Up and down share one signal and differ only in its second argument, checked below. The
        // condition covers both labels, since || binds tighter than ?:.
        QCOMPARE(moves.size(), signal == u"up"_s || signal == u"down"_s ? 1 : 0);
        if (signal == u"replace"_s)
            QCOMPARE(replaces.at(0).at(0).toString(), id);
        if (!moves.isEmpty()) {
            QCOMPARE(moves.at(0).at(0).toString(), id);
            QCOMPARE(moves.at(0).at(1).toInt(), signal == u"up"_s ? -1 : 1);
        }
    }

    // The key goes to the list and not to the window itself, so this also fails if the list keeps
    // Escape to itself. Visibility is polled, which allows for a close that happens in the event
    // loop.
    void escapeCloses()
    {
        AccountsWindow w;
        w.setRows(rows({u"a"_s}));
        w.present();
        QVERIFY(QTest::qWaitForWindowActive(&w));
        QTest::keyClick(list(w), Qt::Key_Escape);
        QTRY_VERIFY(!w.isVisible());
    }

    // An id found in both lists must stay selected wherever it moves. If it is gone, the row that
    // took its index is expected, or else the new last row: removing b (index 1) from a, b, c
    // leaves c at index 1, while removing c (index 2) leaves index 1, b, as the last.
    void selectionFollowsItsAccount_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("expected");

        QTest::newRow("moved down, it stays selected")
            << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"b"_s << QStringList{u"a"_s, u"c"_s, u"b"_s} << u"b"_s;
        QTest::newRow("moved to the top, it stays selected")
            << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"c"_s << QStringList{u"c"_s, u"a"_s, u"b"_s} << u"c"_s;
        QTest::newRow("an account added before it")
            << QStringList{u"a"_s, u"b"_s} << u"a"_s << QStringList{u"n"_s, u"a"_s, u"b"_s} << u"a"_s;
        QTest::newRow("removed, its successor is selected")
            << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"b"_s << QStringList{u"a"_s, u"c"_s} << u"c"_s;
        QTest::newRow("the last removed, the new last is selected")
            << QStringList{u"a"_s, u"b"_s, u"c"_s} << u"c"_s << QStringList{u"a"_s, u"b"_s} << u"b"_s;
        QTest::newRow("all removed, nothing is selected")
            << QStringList{u"a"_s} << u"a"_s << QStringList{} << QString();
    }

    // Swaps the rows under a selection and checks it twice: by id, which is what the window
    // reports, and by row number, which shows that the list itself agrees.
    void selectionFollowsItsAccount()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, selected);
        QFETCH(QStringList, after);
        QFETCH(QString, expected);
        AccountsWindow w;
        w.setRows(rows(before));
        select(w, int(before.indexOf(selected)));
        QCOMPARE(w.selectedId(), selected);

        w.setRows(rows(after));

        QCOMPARE(w.selectedId(), expected);
        // When all accounts are removed, after is empty and indexOf() gives -1. That is also
        // currentRow() without a current item, so this case needs no branch.
        QCOMPARE(list(w)->currentRow(), int(after.indexOf(expected)));
    }

    // A selected value of -1 stands for no row. Replace and Remove share a column because both
    // need just a selected account, whereas up needs a row above and down a row below: of three,
    // row 0 allows only down and row 2 only up.
    void commandsApplyOnlyWhereTheyCan_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("selected");
        QTest::addColumn<bool>("replaceAndRemove");
        QTest::addColumn<bool>("up");
        QTest::addColumn<bool>("down");

        QTest::newRow("no accounts") << 0 << -1 << false << false << false;
        QTest::newRow("one account: nowhere to move") << 1 << 0 << true << false << false;
        QTest::newRow("the first of three: not up") << 3 << 0 << true << false << true;
        QTest::newRow("the middle of three") << 3 << 1 << true << true << true;
        QTest::newRow("the last of three: not down") << 3 << 2 << true << true << false;
    }

    // The window is never shown here, which is fine because isEnabled() does not depend on
    // visibility. The ids are the numbers from 0 to count - 1, as only the positions matter.
    void commandsApplyOnlyWhereTheyCan()
    {
        QFETCH(int, count);
        QFETCH(int, selected);
        QFETCH(bool, replaceAndRemove);
        QFETCH(bool, up);
        QFETCH(bool, down);
        AccountsWindow w;
        QStringList ids;
        for (int i = 0; i < count; ++i)
            ids.append(QString::number(i));
        w.setRows(rows(ids));
        // With -1 the selection stays as setRows() left it.
        if (selected >= 0)
            select(w, selected);

        // Adding and closing must work in every case, even without accounts, so they have no
        // column in the table.
        QVERIFY(button(w, "addAccount")->isEnabled());
        QCOMPARE(button(w, "replaceToken")->isEnabled(), replaceAndRemove);
        QCOMPARE(button(w, "removeAccount")->isEnabled(), replaceAndRemove);
        QCOMPARE(button(w, "moveUp")->isEnabled(), up);
        QCOMPARE(button(w, "moveDown")->isEnabled(), down);
        QVERIFY(button(w, "closeAccounts")->isEnabled());
    }

    // The red of a failure, on the list's own background, light and dark;
    // a row that syncs well shows none of it.
    void failureReadsInRed_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("failing");
        QTest::newRow("light, failing") << false << true;
        QTest::newRow("dark, failing") << true << true;
        QTest::newRow("light, syncing well") << false << false;
        QTest::newRow("dark, syncing well") << true << false;
    }

    // Paints one row and counts the pixels near the theme's failure colour. The colour is taken
    // from the window's own palette, so the light and the dark case each look for the red that
    // belongs to them.
    void failureReadsInRed()
    {
        QFETCH(bool, dark);
        QFETCH(bool, failing);
        AccountsWindow w;
        w.setPalette(palette(dark));
        AccountRow r = row(u"a"_s);
        r.state = failing ? u"Failed: the token was refused"_s : u"Synced 2 min ago — 312 repos"_s;
        r.failing = failing;
        w.setRows({r});
        // A selected row may be painted in highlight colours, which would spoil the count. Both
        // the selection and the current row are dropped, so that the text stands on the list's
        // plain background.
        list(w)->clearSelection();
        list(w)->setCurrentRow(-1);
        w.resize(640, 320);
        w.show();
        // Being exposed is enough here: the test needs a painted window, not the keyboard focus.
        QVERIFY(QTest::qWaitForWindowExposed(&w));

        // Only the viewport is grabbed, so buttons, options and the list's frame cannot add to the
        // count.
        const QImage image = list(w)->viewport()->grab().toImage();
        const QColor red = Theme::negative(w.palette());
        // The two limits differ on purpose: a failing row needs more than 20 matching pixels, so a
        // few stray ones do not pass for text, while a row that syncs well must have none at all.
        const int reds = pixelsNear(image, red);
        if (failing)
            QVERIFY2(reds > 20, qPrintable(QString::number(reds)));
        else
            QCOMPARE(reds, 0);
    }

    // A child's isVisible() is true only if its window is shown as well, so show() has to come
    // before the checks. Setting an empty note must hide the label again and not leave a blank one
    // behind.
    void environmentNoteShowsWhenSet()
    {
        AccountsWindow w;
        w.show();
        auto *note = w.findChild<QLabel *>(u"environmentNote"_s);
        QVERIFY(!note->isVisible());
        w.setEnvironmentNote(u"The first account's host is set by VELKARIN_GITHUB_API_URL."_s);
        QVERIFY(note->isVisible());
        w.setEnvironmentNote(QString());
        QVERIFY(!note->isVisible());
    }
};

// Widgets need a QApplication, which this macro creates before it runs the tests. The moc include
// that follows supplies the meta-object code for a class declared in a .cpp, through which Qt Test
// finds the private slots to run.
QTEST_MAIN(TestAccountsWindow)
#include "tst_accountswindow.moc"
