// The token prompt for an account (its links, the GitHub CLI's sign-in, the
// keyboard) and the step before it that asks where a new account lives.
#include "ui/HostPrompt.h"
#include "ui/TokenPrompt.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPromise>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <cmath>
#include <memory>

using namespace velkarin;
using namespace Qt::StringLiterals;

using Outcome = TokenPrompt::StoreOutcome;

namespace {

const QUrl classicPage(u"https://ghe.example.com/dev/settings/tokens/new?scopes=repo,read:org&description=Velkarin"_s);
const QUrl fineGrainedPage(u"https://ghe.example.com/dev/settings/personal-access-tokens/new"_s);

TokenPrompt::Context context(std::optional<QString> ghLogin = std::nullopt)
{
    return {u"ghe.example.com/dev"_s, QString(), classicPage, fineGrainedPage, std::move(ghLogin)};
}

QFuture<Outcome> finished(Outcome outcome)
{
    QPromise<Outcome> promise;
    promise.start();
    promise.addResult(std::move(outcome));
    promise.finish();
    return promise.future();
}

QPalette palette(bool dark)
{
    QPalette p;
    const QColor window = dark ? QColor(0x26, 0x26, 0x2a) : QColor(0xf5, 0xf5, 0xf7);
    const QColor text = dark ? QColor(0xf2, 0xf2, 0xf5) : QColor(0x1d, 0x1d, 0x1f);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, dark ? QColor(0x1c, 0x1c, 0x1f) : Qt::white);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, window);
    p.setColor(QPalette::ButtonText, text);
    return p;
}

double luminance(const QColor &c)
{
    const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The strongest contrast any pixel of `area` has with `background`: the core of the text.
double textContrast(QWidget &window, const QRect &area, const QColor &background)
{
    const QImage image = window.grab(area).toImage();
    double best = 1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, contrast(image.pixelColor(x, y), background));
    }
    return best;
}

} // namespace

class TestTokenPrompt : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void gitHubCliOfferedOnlyWhenSignedIn_data()
    {
        QTest::addColumn<std::optional<QString>>("ghLogin");
        QTest::newRow("the GitHub CLI is signed in to the host") << std::optional<QString>(u"mara-k"_s);
        QTest::newRow("it is not") << std::optional<QString>();
    }

    void gitHubCliOfferedOnlyWhenSignedIn()
    {
        QFETCH(std::optional<QString>, ghLogin);
        TokenPrompt prompt(QString(), context(ghLogin), {}, {}, {});
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *gh = prompt.findChild<QPushButton *>(u"ghCliButton"_s);
        QCOMPARE(gh && gh->isVisible(), ghLogin.has_value());
        if (gh)
            QCOMPARE(gh->text(), u"Use the GitHub CLI's sign-in (mara-k)"_s);
    }

    // One call per click; while it runs nothing starts another and the
    // dialog stays; a failure is said and the offer stays.
    void gitHubCliAskedOncePerClick()
    {
        int calls = 0;
        std::unique_ptr<QPromise<Outcome>> pending;
        TokenPrompt prompt(
            QString(), context(u"mara-k"_s), [](const QString &) { return finished({Outcome::State::Stored, {}}); },
            [&] {
                ++calls;
                pending = std::make_unique<QPromise<Outcome>>();
                pending->start();
                return pending->future();
            },
            {});
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        auto *gh = prompt.findChild<QPushButton *>(u"ghCliButton"_s);
        auto *save = prompt.findChild<QLineEdit *>(u"tokenField"_s);

        QTest::mouseClick(gh, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QTest::mouseClick(gh, Qt::LeftButton); // busy: ignored
        QTest::keyClick(save, Qt::Key_Return);  // Save too
        prompt.reject();                        // and leaving
        QCOMPARE(calls, 1);
        QVERIFY(prompt.isVisible());

        pending->addResult(Outcome{Outcome::State::Failed, u"gh has no token for ghe.example.com."_s});
        pending->finish();
        auto *error = prompt.findChild<QLabel *>(u"tokenError"_s);
        QTRY_VERIFY(error->isVisible());
        QVERIFY2(error->text().contains(u"gh has no token for ghe.example.com."_s), qPrintable(error->text()));
        QVERIFY(prompt.isVisible());
        QVERIFY(gh->isEnabled());
        QVERIFY(!prompt.stored());

        QTest::mouseClick(gh, Qt::LeftButton);
        QCOMPARE(calls, 2);
        pending->addResult(Outcome{Outcome::State::Stored, {}});
        pending->finish();
        QTRY_VERIFY(!prompt.isVisible());
        QCOMPARE(prompt.result(), int(QDialog::Accepted));
        QVERIFY(prompt.stored());
        QVERIFY(prompt.usedGitHubCli());
    }

    void creationLinksOpenTheirPages_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QUrl>("page");
        QTest::newRow("Create a classic token…") << u"classicTokenLink"_s << classicPage;
        QTest::newRow("Create a fine-grained token…") << u"fineGrainedTokenLink"_s << fineGrainedPage;
    }

    void creationLinksOpenTheirPages()
    {
        QFETCH(QString, link);
        QFETCH(QUrl, page);
        QList<QUrl> opened;
        TokenPrompt prompt(QString(), context(), {}, {}, [&opened](const QUrl &url) { opened.append(url); });
        prompt.show();
        QVERIFY(QTest::qWaitForWindowActive(&prompt));
        auto *button = prompt.findChild<QPushButton *>(link);
        QVERIFY(button);
        // From the keyboard, as a link in a dialog is reached.
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(opened, QList<QUrl>{page});
        QVERIFY(prompt.isVisible()); // the user comes back to paste
    }

    // Tab visits every control, each with a name a screen reader can say
    // (of a group of choices, the chosen one; arrows go between them).
    void tabReachesEveryControl_data()
    {
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QStringList>("controls");
        QTest::newRow("token prompt with the GitHub CLI")
            << u"token"_s
            << QStringList{u"tokenField"_s, u"ghCliButton"_s, u"Save"_s, u"Cancel"_s, u"classicTokenLink"_s,
                           u"fineGrainedTokenLink"_s};
        QTest::newRow("host step") << u"host"_s
                                   << QStringList{u"hostGitHubCom"_s, u"hostServerField"_s, u"hostResidencyField"_s,
                                                  u"hostNext"_s, u"Cancel"_s};
    }

    void tabReachesEveryControl()
    {
        QFETCH(QString, dialog);
        QFETCH(QStringList, controls);
        std::unique_ptr<QDialog> d;
        if (dialog == u"token"_s)
            d = std::make_unique<TokenPrompt>(QString(), context(u"mara-k"_s), TokenPrompt::Store(),
                                              TokenPrompt::UseGhCli(), TokenPrompt::OpenUrl());
        else
            d = std::make_unique<HostPrompt>(HostPrompt::Refusal());
        d->show();
        QVERIFY(QTest::qWaitForWindowActive(d.get()));

        QStringList visited;
        QList<QWidget *> seen;
        for (int i = 0; i < 30; ++i) {
            QWidget *focus = QApplication::focusWidget();
            QVERIFY(focus);
            if (seen.contains(focus))
                break;
            seen.append(focus);
            const auto *button = qobject_cast<QAbstractButton *>(focus);
            visited.append(focus->objectName().isEmpty() && button ? button->text().remove(u'&') : focus->objectName());
            QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(focus);
            QVERIFY2(accessible && !accessible->text(QAccessible::Name).isEmpty(), qPrintable(visited.last()));
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        for (const QString &control : controls)
            QVERIFY2(visited.contains(control), qPrintable(visited.join(u", "_s)));
    }

    // The reason a token was refused is read in red on the dialog's own
    // background, light or dark, at least as clearly as small text must be.
    void refusalReadsOnLightAndDark_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void refusalReadsOnLightAndDark()
    {
        QFETCH(bool, dark);
        TokenPrompt prompt(u"Paste."_s, QUrl(), [](const QString &) {
            return finished({Outcome::State::Failed, u"the keyring is locked."_s});
        }, {});
        prompt.setPalette(palette(dark));
        prompt.show();
        QVERIFY(QTest::qWaitForWindowExposed(&prompt));
        prompt.findChild<QLineEdit *>(u"tokenField"_s)->setText(u"ghp_x"_s);
        QTest::keyClick(prompt.findChild<QLineEdit *>(u"tokenField"_s), Qt::Key_Return);
        auto *error = prompt.findChild<QLabel *>(u"tokenError"_s);
        QTRY_VERIFY(error->isVisible());
        QTRY_VERIFY(error->geometry().isValid());

        const double seen = textContrast(prompt, error->geometry(), palette(dark).color(QPalette::Window));
        QVERIFY2(seen >= 4.5, qPrintable(u"contrast %1"_s.arg(seen, 0, 'f', 2)));
    }

    void hostStepAsksUntilAccepted_data()
    {
        QTest::addColumn<QString>("choose");  // a radio button's object name, or arrow keys pressed
        QTest::addColumn<QString>("field");   // the field typed into, or empty
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("refusal"); // empty: accepted

        QTest::newRow("github.com, preselected") << QString() << QString() << u"github.com"_s
                                                 << int(HostPrompt::GitHubCom) << QString();
        QTest::newRow("an Enterprise Server address accepted")
            << u"hostEnterpriseServer"_s << u"hostServerField"_s << u"https://ghe.example.com/dev"_s
            << int(HostPrompt::EnterpriseServer) << QString();
        QTest::newRow("an Enterprise Server address over plain http refused")
            << u"hostEnterpriseServer"_s << u"hostServerField"_s << u"http://ghe.example.com"_s
            << int(HostPrompt::EnterpriseServer) << u"The address must start with https://."_s;
        QTest::newRow("a data residency name accepted") << u"hostDataResidency"_s << u"hostResidencyField"_s
                                                        << u"acme.ghe.com"_s << int(HostPrompt::DataResidency)
                                                        << QString();
        QTest::newRow("a data residency name refused")
            << u"hostDataResidency"_s << u"hostResidencyField"_s << u"acme.example.com"_s
            << int(HostPrompt::DataResidency) << u"A data residency name ends in .ghe.com."_s;
        QTest::newRow("the arrow keys choose, Tab reaches the field")
            << u"Down Down"_s << u"hostResidencyField"_s << u"acme.ghe.com"_s << int(HostPrompt::DataResidency)
            << QString();
        QTest::newRow("typing alone chooses the field's kind")
            << QString() << u"hostResidencyField"_s << u"acme.ghe.com"_s << int(HostPrompt::DataResidency)
            << QString();
    }

    void hostStepAsksUntilAccepted()
    {
        QFETCH(QString, choose);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, choice);
        QFETCH(QString, refusal);
        QList<std::pair<QString, int>> asked;
        HostPrompt prompt([&](const QString &text, int which) {
            asked.append({text, which});
            return refusal;
        });
        prompt.show();
        QVERIFY(QTest::qWaitForWindowActive(&prompt));
        QVERIFY(prompt.findChild<QRadioButton *>(u"hostGitHubCom"_s)->isChecked());
        QCOMPARE(QApplication::focusWidget(), prompt.findChild<QRadioButton *>(u"hostGitHubCom"_s));
        if (choose.startsWith(u"Down"_s)) {
            for (qsizetype i = 0; i < choose.count(u"Down"_s); ++i)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        } else if (!choose.isEmpty()) {
            QTest::mouseClick(prompt.findChild<QRadioButton *>(choose), Qt::LeftButton);
        }
        if (!field.isEmpty()) {
            auto *edit = prompt.findChild<QLineEdit *>(field);
            if (choose.startsWith(u"Down"_s))
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            else
                edit->setFocus();
            QCOMPARE(QApplication::focusWidget(), edit);
            QTest::keyClicks(edit, u"  "_s + typed);
        }

        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); // Next

        QCOMPARE(asked, (QList<std::pair<QString, int>>{{typed, choice}}));
        auto *said = prompt.findChild<QLabel *>(u"hostRefusal"_s);
        if (refusal.isEmpty()) {
            QVERIFY(!prompt.isVisible());
            QCOMPARE(prompt.result(), int(QDialog::Accepted));
            QCOMPARE(prompt.typed(), typed);
            QCOMPARE(prompt.choice(), choice);
            return;
        }
        QVERIFY(prompt.isVisible());
        QVERIFY(said->isVisible());
        QCOMPARE(said->text(), refusal);
        // Under the field it is about, above the next choice.
        auto *edit = prompt.findChild<QLineEdit *>(field);
        QTRY_VERIFY(said->geometry().top() >= edit->geometry().bottom());
        if (choice == HostPrompt::EnterpriseServer)
            QVERIFY(said->geometry().bottom()
                    <= prompt.findChild<QRadioButton *>(u"hostDataResidency"_s)->geometry().top());
        // Typing again clears the sentence.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QVERIFY(!said->isVisible());
    }
};

QTEST_MAIN(TestTokenPrompt)
#include "tst_tokenprompt.moc"
