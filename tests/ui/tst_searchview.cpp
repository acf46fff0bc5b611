/*
 * Drives the search view as a user would, with keys, clicks and context-menu events, and reads the
 * outcome back from the view model, the widgets and a catcher that collects the URLs opened. In
 * most tests a Fixture pairs a new SearchVM with a SearchView over it: keys go to the search
 * field, the view acts on the model, and the model's changes come back to the list, the labels and
 * the field. The catcher is the one object the tests share, so it is emptied before each of them.
 * Widgets are found by object name, which ties these tests to the names the view gives them.
 */
#include "core/Search.h"
#include "ui/SearchView.h"
#include "ui/SearchVM.h"
#include "UrlCatcher.h"

#include <QApplication>
#include <QImage>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QMenu>
#include <QContextMenuEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The first argument is a github.com address whatever the URL is, so a test can give an otherwise
// ordinary item a URL that must not open.
Item repoWithUrl(const QString &owner, const QString &name, const QString &url)
{
    return Item(u"https://github.com/"_s + owner + u'/' + name, Kind::Repo, name, owner, url, false,
                std::nullopt);
}

Item repo(const QString &owner, const QString &name)
{
    return repoWithUrl(owner, name, u"https://github.com/"_s + owner + u'/' + name);
}

// Titles run from project-0 upwards and owners alternate, mara on even numbers and acme on odd
// ones. The shared prefix lets "project" match every item while "project-3" narrows the list.
Items catalogue(int count)
{
    Items items;
    for (int i = 0; i < count; ++i)
        items.append(repo(i % 2 ? u"acme"_s : u"mara"_s, u"project-%1"_s.arg(i)));
    return items;
}

} // namespace

class TestSearchView : public QObject
{
    Q_OBJECT

private:
    // Files are caught along with web addresses, so that the test of a file URL can tell that
    // nothing tried to open it.
    test::UrlCatcher m_catcher{{u"https"_s, u"http"_s, u"file"_s}};

    // The order of the members matters. The view is built on the model's address and so comes
    // after it, which also means it is destroyed first; the field and the list are asked of the
    // view and so come after that.
    struct Fixture {
        SearchVM vm;
        int closed = 0;
        SearchView view{&vm};
        QLineEdit *field = view.searchField();
        QListView *list = view.resultList();

        explicit Fixture(const Items &items)
        {
            // Closing is only counted and nothing is hidden, so a test can go on using the view
            // after an action that closes the panel.
            vm.onClose = [this] { ++closed; };
            vm.setItems(items);
        }
        // The label must exist under that name, since the result of the search is used without a
        // check.
        QString text(const char *name) const { return view.findChild<QLabel *>(QLatin1String(name))->text(); }
        bool shown(const char *name) const
        {
            // isVisibleTo() tells whether the widget would be visible if the view were, so this
            // also works before the view is shown.
            return view.findChild<QWidget *>(QLatin1String(name))->isVisibleTo(&view);
        }
    };

private Q_SLOTS:
    // QtTest calls this before every test function and again for each data row, so the URL lists
    // compared below start empty.
    void init() { m_catcher.urls.clear(); }

    void typingRefiltersAndResetsSelection()
    {
        Fixture f(catalogue(40));
        f.view.show();
        // Moved off the first row so that the reset to 0 can be seen.
        f.vm.setSelected(7);
        QTest::keyClicks(f.field, u"project-3"_s);
        QCOMPARE(f.vm.query(), u"project-3"_s);
        // The expected rows come from the same search the program uses, so this test covers the
        // wiring from field to list and not the matching itself. Of forty titles, those containing
        // "project-3" are 3 and 30 to 39.
        const Items expected = Search::filter(f.vm.all(), u"project-3");
        QCOMPARE(f.vm.results(), expected);
        QCOMPARE(f.vm.selected(), 0);
        QCOMPARE(f.list->model()->rowCount(), expected.size());
        QCOMPARE(f.text("countLabel"), u"%1 results"_s.arg(expected.size()));
        QCOMPARE(f.list->verticalScrollBar()->value(), 0);
    }

    void queryFromOutsideRefiltersAndSyncsTheField()
    {
        Fixture f(catalogue(10));
        // No key is pressed here: the query is set on the model, and the field has to follow it.
        f.vm.setQuery(u"project-1"_s);
        QCOMPARE(f.field->text(), u"project-1"_s);
        QCOMPARE(f.vm.results(), Search::filter(f.vm.all(), u"project-1"));
        f.vm.setQuery(QString()); // what the panel does when it opens
        QCOMPARE(f.field->text(), QString());
        QCOMPARE(f.vm.results().size(), 10);
    }

    // Tab opens the highlighted item's actions in the list's place; the keys
    // move, jump by letter, run and go back, and a note's link is the last action.
    void actionListFromTheKeyboard()
    {
        Fixture f(catalogue(10));
        f.vm.setWebBase(QUrl(u"https://github.com"_s));
        const QUrl settings(u"https://github.com/settings/tokens"_s);
        f.vm.setNotes({{u"1 organisation hides its repositories"_s, settings, u"Authorise the token…"_s}});
        f.view.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QTest::keyClicks(f.field, u"project-3"_s);
        // A copy, not a reference into the results, so it can still be compared after the action
        // list has come and gone.
        const Item highlighted = f.vm.results().at(f.vm.selected());
        const auto *actionList = f.view.findChild<QListWidget *>(u"actionList"_s);

        QTest::keyClick(f.field, Qt::Key_Tab);
        QVERIFY(f.shown("actionList") && !f.list->isVisibleTo(&f.view));
        QStringList labels;
        for (int i = 0; i < actionList->count(); ++i)
            labels << actionList->item(i)->text().trimmed();
        // Ten actions of the item's own, then the link of the note set above. Without notes there
        // are ten, as rowMenuOffersTheSameActions counts.
        QCOMPARE(labels, (QStringList{u"Open"_s, u"Issues"_s, u"Pull requests"_s, u"Actions"_s, u"Releases"_s,
                                      u"Wiki"_s, u"Settings"_s, u"Copy URL"_s, u"Copy clone command (HTTPS)"_s,
                                      u"Copy clone command (SSH)"_s, u"Authorise the token…"_s}));
        QCOMPARE(f.text("hintLabel"), u"↑↓ move · return run · esc back"_s);
        // The keys still go to the search field, but while the actions are open its letters pick
        // an action. That the query is left alone is checked after Escape.
        QTest::keyClick(f.field, Qt::Key_R); // the first letters jump
        QCOMPARE(actionList->currentItem()->text().trimmed(), u"Releases"_s);
        // Without the wait the letters typed next would join this one as "rco", which begins no
        // label.
        QTest::qWait(1100);
        QTest::keyClicks(f.field, u"co"_s);
        // Three labels begin with "co"; the first of them is taken.
        QCOMPARE(actionList->currentItem()->text().trimmed(), u"Copy URL"_s);
        QTest::qWait(1100); // a pause starts a new prefix
        QTest::keyClicks(f.field, u"pu"_s);
        QCOMPARE(actionList->currentItem()->text().trimmed(), u"Pull requests"_s);
        QTest::keyClick(f.field, Qt::Key_Escape); // back, with the query and the highlight kept
        QVERIFY(!f.shown("actionList") && f.list->isVisibleTo(&f.view));
        QCOMPARE(f.field->text(), u"project-3"_s);
        QCOMPARE(f.vm.results().at(f.vm.selected()), highlighted);
        QCOMPARE(f.closed, 0);

        QTest::keyClick(f.field, Qt::Key_Right); // → at the end of the field opens them too
        // The list opens on "Open", so two steps down reach "Issues" and then "Pull requests",
        // whose page is the item's URL with /pulls added.
        QTest::keyClick(f.field, Qt::Key_Down);
        QTest::keyClick(f.field, Qt::Key_Down);
        QTest::keyClick(f.field, Qt::Key_Return);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(highlighted.url() + u"/pulls"_s)});
        QCOMPARE(f.closed, 1);

        QTest::keyClick(f.field, Qt::Key_Tab);
        // More steps than there are actions: the highlight must stop at the last one, index 10. If
        // it wrapped round, twenty steps over eleven actions would end on index 9, the SSH clone
        // command.
        for (int i = 0; i < 20; ++i)
            QTest::keyClick(f.field, Qt::Key_Down);
        QTest::keyClick(f.field, Qt::Key_Return);
        QCOMPARE(m_catcher.urls.last(), settings);
    }

    // A right-click on a row offers that row's actions.
    void rowMenuOffersTheSameActions()
    {
        Fixture f(catalogue(4));
        f.vm.setWebBase(QUrl(u"https://github.com"_s));
        f.view.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        // The second row, because the selection starts on the first: the click itself has to move
        // it, as is checked once the menu is up.
        const QRect second = f.list->visualRect(f.list->model()->index(1, 0));
        // The event goes to the view, so the row's centre is mapped from the viewport's
        // coordinates to the view's.
        const QPoint local = f.list->viewport()->mapTo(&f.view, second.center());
        QContextMenuEvent click(QContextMenuEvent::Mouse, local, f.view.mapToGlobal(local));
        QApplication::sendEvent(&f.view, &click);
        QMenu *menu = nullptr;
        // The assignment sits inside the condition so that each retry looks for the menu again,
        // until it exists and is visible.
        QTRY_VERIFY((menu = f.view.findChild<QMenu *>()) && menu->isVisible());
        QCOMPARE(f.vm.selected(), 1);
        QStringList labels;
        QAction *issues = nullptr;
        for (QAction *action : menu->actions()) {
            labels << action->text();
            if (action->text() == u"Issues"_s)
                issues = action;
        }
        QCOMPARE(labels.size(), 10);
        QCOMPARE(labels.first(), u"Open"_s);
        QVERIFY(issues);
        // Triggering the action runs it without a click on the menu, which is why the menu is
        // closed by hand below.
        issues->trigger();
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(f.vm.results().at(1).url() + u"/issues"_s)});
        menu->close();
    }

    // Ctrl+C copies the URL (the field's own selection when there is one),
    // Ctrl+Shift+C the clone command; the footer says so, then the panel hides.
    void copyKeys()
    {
        Fixture f(catalogue(4));
        f.vm.setWebBase(QUrl(u"https://github.com"_s));
        QStringList copied;
        // The texts are collected here, so the test can check what was copied without reading the
        // system's clipboard.
        f.vm.onCopy = [&copied](const QString &text) { copied << text; };
        f.view.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QTest::keyClicks(f.field, u"project-2"_s);
        const QString url = f.vm.results().first().url();

        QTest::keyClick(f.field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(copied, QStringList{url});
        QCOMPARE(f.text("hintLabel"), u"Copied the URL"_s);
        // The close comes a moment after the copy, so it is waited for. Waiting also keeps it from
        // being counted with the next copy's close.
        QTRY_COMPARE(f.closed, 1);

        QTest::keyClick(f.field, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        // The plain clone command is the HTTPS one: the item's web URL with .git added.
        QCOMPARE(copied.last(), u"git clone "_s + url + u".git"_s);
        QTRY_COMPARE(f.closed, 2);

        f.field->selectAll(); // a selection in the field is the field's to copy
        QTest::keyClick(f.field, Qt::Key_C, Qt::ControlModifier);
        // Still two: the model was not asked to copy, because the field handled the key itself.
        QCOMPARE(copied.size(), 2);
    }

    // A copy hides the panel a moment later, once "Copied …" has been read.
    // A panel hidden meanwhile and shown again is a new visit: the old copy
    // must not hide it, and its footer no longer speaks of the copy.
    void aCopyDoesNotHideThePanelShownAgain()
    {
        Fixture f(catalogue(4));
        f.vm.setWebBase(QUrl(u"https://github.com"_s));
        f.view.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        QTest::keyClicks(f.field, u"project-2"_s);
        // This starts the delayed close that copyKeys waits for. The view is hidden and shown
        // again below while that close is still to come.
        QTest::keyClick(f.field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(f.text("hintLabel"), u"Copied the URL"_s);

        f.view.hide(); // Escape, or the hot key again
        f.view.show();
        // Well past the moment the copy's message would have ended.
        QTest::qWait(1000);
        QCOMPARE(f.closed, 0);
        QVERIFY(f.view.isVisible());
        QVERIFY(f.text("hintLabel") != u"Copied the URL"_s);
    }

    // Notes grow the footer; a note's link opens from the keyboard (Tab, then
    // Return) as from the mouse, and the server's words in it stay text.
    void notesAndTheirLink()
    {
        Fixture f(catalogue(10));
        f.view.show();
        QVERIFY(QTest::qWaitForWindowActive(&f.view));
        // Kept to show that the height grows with the notes and returns to exactly this once they
        // are gone.
        const int plain = f.view.height();
        QVERIFY(!f.shown("notes"));
        const QUrl settings(u"https://github.com/settings/tokens"_s);
        // The first note has neither link nor link text. The second carries markup in its words,
        // as a server might send it.
        f.vm.setNotes({{u"Offline — catalogue from 2 h ago"_s, {}, {}},
                       {u"1 organisation hides its repositories until this token is authorised for single sign-on: "
                        "<b>acme</b>"_s,
                        settings, u"Authorise the token…"_s}});
        QVERIFY(f.shown("notes"));
        const QList<QLabel *> labels = f.view.findChildren<QLabel *>(u"note"_s);
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels[0]->text(), u"Offline — catalogue from 2 h ago"_s);
        // The label with the link is shown as rich text, so the tags in the words have to arrive
        // escaped; unescaped, "acme" would turn bold.
        QVERIFY(labels[1]->text().contains(u"&lt;b&gt;acme&lt;/b&gt;"_s));
        QVERIFY(f.view.height() > plain);
        // The view resizes itself to its new hint; no layout around it does so here.
        QCOMPARE(f.view.height(), f.view.sizeHint().height());

        QTest::keyClick(f.field, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), labels[1]);
        QTest::keyClick(labels[1], Qt::Key_Return);
        QCOMPARE(m_catcher.urls, QList<QUrl>{settings});
        QCOMPARE(f.closed, 1);

        // Only the web base's own pages open, as for items.
        f.vm.setWebBase(QUrl(u"https://github.example"_s));
        f.vm.openLink(settings);
        // The link that opened a moment ago is refused once the web base names another host, so
        // the count stays at one.
        QCOMPARE(m_catcher.urls.size(), 1);

        f.vm.setNotes({});
        QVERIFY(!f.shown("notes"));
        QCOMPARE(f.view.height(), plain);
    }

    void sameQueryDoesNotRefilter()
    {
        Fixture f(catalogue(10));
        f.vm.setQuery(u"project"_s);
        f.vm.setSelected(3);
        // Created after the first query, so it counts only what the two repeats cause: one through
        // the model, one through the field.
        QSignalSpy results(&f.vm, &SearchVM::resultsChanged);
        f.vm.setQuery(u"project"_s);
        f.field->setText(u"project"_s);
        QCOMPARE(results.count(), 0);
        // A refilter would have put the selection back to 0, as typing does.
        QCOMPARE(f.vm.selected(), 3);
    }

    void navigationKeysReachTheModelOnly_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("autoRepeat");
        // Each row starts from selection 2, so down ends on 3, up on 1, and Escape leaves it at 2.
        QTest::addColumn<qint64>("selected");
        QTest::addColumn<int>("closed");
        QTest::newRow("down") << int(Qt::Key_Down) << false << qint64(3) << 0;
        QTest::newRow("down, auto-repeat") << int(Qt::Key_Down) << true << qint64(3) << 0;
        QTest::newRow("up") << int(Qt::Key_Up) << false << qint64(1) << 0;
        QTest::newRow("up, auto-repeat") << int(Qt::Key_Up) << true << qint64(1) << 0;
        QTest::newRow("escape closes, keeps selection") << int(Qt::Key_Escape) << false << qint64(2) << 1;
    }
    void navigationKeysReachTheModelOnly()
    {
        QFETCH(int, key);
        QFETCH(bool, autoRepeat);
        QFETCH(qint64, selected);
        QFETCH(int, closed);
        Fixture f(catalogue(30));
        f.view.show();
        QTest::keyClicks(f.field, u"project"_s);
        // In the middle of the word, so that a key the field handled itself would show as a moved
        // caret.
        f.field->setCursorPosition(3);
        f.vm.setSelected(2);

        // Built by hand because QTest::keyClick() has no argument for auto-repeat, the flag a held
        // key sets.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(f.field, &press);
        // The release is sent as well: it must not move the selection a second time.
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(f.field, &release);

        // Accepted means the key was taken here and goes no further up the parents.
        QVERIFY(press.isAccepted());
        QCOMPARE(f.vm.selected(), selected);
        QCOMPARE(f.closed, closed);
        QCOMPARE(f.field->text(), u"project"_s);
        QCOMPARE(f.field->cursorPosition(), 3);
        QCOMPARE(f.vm.query(), u"project"_s);
    }

    void keysAtTheEdgesAreStillTaken()
    {
        // With no rows there is nowhere to move to, yet the keys must still be taken from the
        // field, and the selection stays 0 rather than falling to −1.
        Fixture f(Items{});
        f.view.show();
        f.field->setText(u"zz"_s);
        f.field->setCursorPosition(1);
        QTest::keyClick(f.field, Qt::Key_Down);
        QTest::keyClick(f.field, Qt::Key_Up);
        QCOMPARE(f.field->cursorPosition(), 1); // Up/Down would jump the caret in a plain field
        QCOMPARE(f.vm.selected(), 0);
    }

    void returnOpensTheSelectedItem()
    {
        Fixture f(catalogue(10));
        f.view.show();
        // Not the first row, so opening the top result whatever is selected would fail.
        f.vm.setSelected(3);
        QTest::keyClick(f.field, Qt::Key_Return);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(f.vm.results().at(3).url())});
        QCOMPARE(f.closed, 1);
    }

    void clickOnFifthRowSelectsAndOpensIt()
    {
        Fixture f(catalogue(10));
        f.view.show();
        // Row rectangles are only dependable once the view has been shown and laid out.
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        const QRect row = f.list->visualRect(f.list->model()->index(4, 0));
        QVERIFY(row.isValid());
        // visualRect() is in the viewport's coordinates, so the viewport gets the click and not
        // the list around it.
        QTest::mouseClick(f.list->viewport(), Qt::LeftButton, {}, row.center());
        QCOMPARE(f.vm.selected(), 4);
        QCOMPARE(m_catcher.urls, QList<QUrl>{QUrl(f.vm.results().at(4).url())});
        QCOMPARE(f.closed, 1);
        QCOMPARE(f.view.focusWidget(), f.field); // the click leaves focus in the field
    }

    void nonWebUrlOpensNothingAndStaysOpen()
    {
        // The item looks like any other in the list; only its URL is no web address. Return must
        // neither open it nor close the panel.
        Fixture f(Items{repoWithUrl(u"o"_s, u"x"_s, u"file:///usr/share/applications/evil.desktop"_s)});
        f.view.show();
        QTest::keyClick(f.field, Qt::Key_Return);
        QVERIFY(m_catcher.urls.isEmpty());
        QCOMPARE(f.closed, 0);
    }

    // Each row names the state of the middle part. The message is compared only where the list is
    // hidden; where it is shown, the column stays empty.
    void emptyStates_data()
    {
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("query");
        QTest::addColumn<bool>("hasToken");
        QTest::addColumn<bool>("listShown");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("hintShown");
        QTest::addColumn<QString>("count");
        QTest::newRow("empty catalogue") << 0 << QString() << true << false << u"No matches"_s << false
                                         << u"0 results"_s;
        QTest::newRow("query matches nothing") << 5 << u"zzz"_s << true << false << u"No matches"_s << false
                                               << u"0 results"_s;
        // Differs from "empty catalogue" only in the token, which changes the message and brings
        // up the hint.
        QTest::newRow("no token") << 0 << QString() << false << false << u"No GitHub token yet"_s << true
                                  << u"0 results"_s;
        // A missing token matters only when there is nothing to list: with items present the list
        // is shown as usual.
        QTest::newRow("results without token show the list")
            << 5 << QString() << false << true << QString() << false << u"5 results"_s;
        QTest::newRow("one result, no singular form") << 5 << u"project-3"_s << true << true << QString()
                                                      << false << u"1 result"_s;
    }
    void emptyStates()
    {
        QFETCH(int, items);
        QFETCH(QString, query);
        QFETCH(bool, hasToken);
        QFETCH(bool, listShown);
        QFETCH(QString, message);
        QFETCH(bool, hintShown);
        QFETCH(QString, count);
        Fixture f(catalogue(items));
        f.vm.setHasToken(hasToken);
        f.vm.setQuery(query);
        f.view.show();

        // The list and the empty state take turns: exactly one of them is shown.
        QCOMPARE(f.shown("resultList"), listShown);
        QCOMPARE(f.shown("emptyState"), !listShown);
        if (!listShown) {
            QCOMPARE(f.text("emptyMessage"), message);
            // The middle part has a fixed height in either state, 120 for the message and 360 for
            // the list, however few rows there are. heightFollowsTheMiddle relies on the
            // difference.
            QCOMPARE(f.view.findChild<QWidget *>(u"emptyState"_s)->height(), 120);
        } else {
            QCOMPARE(f.list->height(), 360);
        }
        QCOMPARE(f.shown("emptyHint"), hintShown);
        if (hintShown)
            QCOMPARE(f.text("emptyHint"), u"Menu-bar icon → Set GitHub token…"_s);
        QCOMPARE(f.text("countLabel"), count);
        QCOMPARE(f.view.width(), 600);
    }

    void heightFollowsTheMiddle()
    {
        Fixture f(catalogue(5));
        f.view.show();
        const int withList = f.view.height();
        f.vm.setQuery(u"zzz"_s);
        // The list gives way to the message, so the view loses 360 − 120 = 240. The height is read
        // straight after the query changes, so the resize must not wait for the event loop.
        QCOMPARE(withList - f.view.height(), 360 - 120);
    }

    void selectionScrollsToTheCentre()
    {
        Fixture f(catalogue(100));
        f.view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&f.view));
        // Fifty steps from row 0 reach row 50. With a hundred rows there are enough below it for
        // it to stand in the middle instead of near the end of the list.
        for (int i = 0; i < 50; ++i)
            QTest::keyClick(f.field, Qt::Key_Down);
        QCOMPARE(f.vm.selected(), 50);
        const QRect row = f.list->visualRect(f.list->model()->index(50, 0));
        // The row's centre may be off by up to half a row, which comes to saying that the row
        // covers the middle of the viewport.
        QVERIFY(qAbs(row.center().y() - f.list->viewport()->height() / 2) <= row.height() / 2);

        // Typing moves the selection back to the first row, which comes into view.
        QTest::keyClicks(f.field, u"p"_s);
        QCOMPARE(f.vm.selected(), 0);
        QVERIFY(f.list->visualRect(f.list->model()->index(0, 0)).top() >= 0);
        QCOMPARE(f.list->verticalScrollBar()->value(), 0);
    }

    void focusReturnsToTheFieldOnNewFocusTick()
    {
        SearchVM vm;
        // Focus has to go somewhere outside the view first, so the view is put beside a second
        // field in a host window instead of in a Fixture.
        QWidget host;
        auto *layout = new QVBoxLayout(&host);
        auto *view = new SearchView(&vm, &host);
        auto *elsewhere = new QLineEdit(&host);
        layout->addWidget(view);
        layout->addWidget(elsewhere);
        host.show();
        host.activateWindow();
        // hasFocus() is false for every widget in a window that is not active, so the checks below
        // need this.
        QVERIFY(QTest::qWaitForWindowActive(&host));
        QTRY_VERIFY(view->searchField()->hasFocus()); // first show

        elsewhere->setFocus();
        QTRY_VERIFY(elsewhere->hasFocus());
        // Raised from whatever it is now, so the value is sure to differ from the last one.
        vm.setFocusTick(vm.focusTick() + 1);
        QTRY_VERIFY(view->searchField()->hasFocus());
    }

    // A frameless translucent window hosts the view as it is: the view paints
    // the rounded, see-through panel itself.
    void paintsItsOwnRoundedTranslucentBackground()
    {
        Fixture f(catalogue(3));
        QImage image(f.view.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        // DrawChildren alone leaves out the window background that render() otherwise paints,
        // which could fill the corners. The view is never shown; it is drawn straight into the
        // image.
        f.view.render(&image, {}, {}, QWidget::DrawChildren);
        QCOMPARE(image.pixelColor(0, 0).alpha(), 0); // outside the 12-pixel corner
        QCOMPARE(image.pixelColor(f.view.width() - 1, f.view.height() - 1).alpha(), 0);
        // Near the top edge, half-way across. The panel must be nearly opaque there yet let a
        // little through: an alpha above 200 and below 255.
        const QColor inside = image.pixelColor(f.view.width() / 2, 4);
        QVERIFY(inside.alpha() > 200);
        QVERIFY(inside.alpha() < 255);
    }

    void rightClickOutsideTheFieldAsksForTheMenu()
    {
        Fixture f(catalogue(3));
        f.view.show();
        QSignalSpy spy(&f.view, &SearchView::contextMenuRequested);
        const QPoint inList(20, 20);
        QContextMenuEvent event(QContextMenuEvent::Mouse, inList, f.list->viewport()->mapToGlobal(inList));
        // Sent to the viewport, where a real right-click on the list would arrive, so the way from
        // there up to the view is covered too.
        QApplication::sendEvent(f.list->viewport(), &event);
        QCOMPARE(spy.count(), 1);
        // The signal carries the point in screen coordinates, the kind a menu needs to be placed.
        QCOMPARE(spy.at(0).at(0).toPoint(), f.list->viewport()->mapToGlobal(inList));
    }
};

QTEST_MAIN(TestSearchView)
#include "tst_searchview.moc"
