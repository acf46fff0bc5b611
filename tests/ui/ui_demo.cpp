// Shows the search view in a plain window, or renders it to PNG files in a
// light and a dark palette at 1x and 2x (the screenshots of the README).
//
//   velkarin_ui_demo                 interactive window
//   velkarin_ui_demo --out DIR       write the screenshots into DIR
//   velkarin_ui_demo --accounts      the accounts window, to try by hand

#include "core/RecentItems.h"
#include "ui/AccountsWindow.h"
#include "ui/GeneralSettings.h"
#include "ui/HostPrompt.h"
#include "ui/RowDelegate.h"
#include "ui/SearchView.h"
#include "ui/SearchVM.h"
#include "ui/TokenPrompt.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QLayout>
#include <QListWidget>
#include <QLineEdit>
#include <QLinearGradient>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTimeZone>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

const QDateTime referenceNow(QDate(2024, 6, 1), QTime(12, 0), QTimeZone::utc());

Item repo(const QString &owner, const QString &name, bool isPrivate, const QString &pushedAt)
{
    const QString url = u"https://github.com/"_s + owner + u'/' + name;
    return Item(url, Kind::Repo, name, owner, url, isPrivate, pushedAt);
}

Item org(const QString &login)
{
    const QString url = u"https://github.com/"_s + login;
    return Item(url, Kind::Org, login, u"Organization"_s, url, false, std::nullopt);
}

Items catalogue()
{
    return {
        org(u"acme-labs"_s),
        org(u"northwind-tools"_s),
        repo(u"mara-k"_s, u"velkarin"_s, true, u"2024-06-01T11:52:00Z"_s),
        repo(u"acme-labs"_s, u"deploy-pipelines"_s, true, u"2024-06-01T08:10:00Z"_s),
        repo(u"mara-k"_s, u"dotfiles"_s, false, u"2024-05-29T17:00:00Z"_s),
        repo(u"northwind-tools"_s, u"terraform-modules-for-the-shared-platform-team-and-their-staging-clusters"_s,
             false, u"2024-05-12T09:30:00Z"_s),
        repo(u"acme-labs"_s, u"design-system"_s, false, u"2024-02-03T10:00:00Z"_s),
        repo(u"mara-k"_s, u"notes"_s, true, u"2021-03-14T15:09:26Z"_s),
    };
}

QPalette lightPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0xf5, 0xf5, 0xf7));
    p.setColor(QPalette::WindowText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::Text, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Button, QColor(0xec, 0xec, 0xee));
    p.setColor(QPalette::ButtonText, QColor(0x1d, 0x1d, 0x1f));
    p.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xe0));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

QPalette darkPalette()
{
    QPalette p;
    p.setColor(QPalette::Window, QColor(0x26, 0x26, 0x2a));
    p.setColor(QPalette::WindowText, QColor(0xf2, 0xf2, 0xf5));
    p.setColor(QPalette::Base, QColor(0x1c, 0x1c, 0x1f));
    p.setColor(QPalette::Text, QColor(0xf2, 0xf2, 0xf5));
    p.setColor(QPalette::Button, QColor(0x33, 0x33, 0x38));
    p.setColor(QPalette::ButtonText, QColor(0xf2, 0xf2, 0xf5));
    p.setColor(QPalette::Highlight, QColor(0x2a, 0x73, 0xe8));
    p.setColor(QPalette::HighlightedText, Qt::white);
    return p;
}

// The view on a desktop-like backdrop, so its translucency and corners show.
QImage shot(SearchView &view, bool dark, qreal dpr)
{
    view.ensurePolished();
    if (QLayout *l = view.layout())
        l->activate();
    const int margin = 28;
    const QSize logical = view.size() + QSize(2 * margin, 2 * margin);
    QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, logical.width(), logical.height());
    backdrop.setColorAt(0, dark ? QColor(0x1b, 0x24, 0x3a) : QColor(0xc9, 0xd8, 0xef));
    backdrop.setColorAt(1, dark ? QColor(0x3a, 0x22, 0x3f) : QColor(0xef, 0xd9, 0xe4));
    p.fillRect(QRect(QPoint(0, 0), logical), backdrop);
    // A soft shadow, as a compositor would add.
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 8; i > 0; --i) {
        QPainterPath path;
        const QRectF r = QRectF(margin, margin + 6, view.width(), view.height()).adjusted(-i, -i, i, i);
        path.addRoundedRect(r, 12 + i, 12 + i);
        p.fillPath(path, QColor(0, 0, 0, dark ? 14 : 7));
    }
    view.render(&p, QPoint(margin, margin), QRegion(), QWidget::DrawChildren);
    p.end();
    return image;
}

QList<AccountRow> accounts()
{
    AccountRow personal{u"default"_s, u"github.com"_s, u"mara-k"_s, u"Classic token"_s, u"expires 24 Dec 2026"_s,
                        u"Synced 2 min ago — 312 repos"_s};
    personal.expiringSoon = true;
    const AccountRow work{u"a2b4c6"_s, u"github.com"_s, u"mara-acme"_s, u"Fine-grained token"_s,
                          u"expires 3 Mar 2027"_s, u"Synced 2 min ago — 48 repos"_s};
    AccountRow server{u"d8e0f2"_s, u"ghe.example.com/dev"_s, u"mkowalski"_s, u"GitHub CLI sign-in"_s, QString(),
                      u"Failed: ghe.example.com could not be reached"_s};
    server.failing = true;
    const AccountRow residency{u"f1e2d3"_s, u"acme.ghe.com"_s, QString(), u"Fine-grained token"_s, QString(),
                               u"Not synced yet"_s};
    return {personal, work, server, residency};
}

// A dialog as the desktop would show it, on the same backdrop as the panel.
QImage dialogShot(QWidget &dialog, bool dark, qreal dpr)
{
    dialog.show();
    dialog.ensurePolished();
    if (QLayout *l = dialog.layout())
        l->activate();
    const int margin = 28;
    const QSize logical = dialog.size() + QSize(2 * margin, 2 * margin);
    QImage image(logical * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    QPainter p(&image);
    QLinearGradient backdrop(0, 0, logical.width(), logical.height());
    backdrop.setColorAt(0, dark ? QColor(0x1b, 0x24, 0x3a) : QColor(0xc9, 0xd8, 0xef));
    backdrop.setColorAt(1, dark ? QColor(0x3a, 0x22, 0x3f) : QColor(0xef, 0xd9, 0xe4));
    p.fillRect(QRect(QPoint(0, 0), logical), backdrop);
    dialog.render(&p, QPoint(margin, margin));
    p.end();
    return image;
}

// The accounts window, the removal question, the host step and the token
// prompt for an account.
bool writeAccountShots(const QString &dir, bool dark)
{
    const QString theme = dark ? u"dark"_s : u"light"_s;
    bool ok = true;
    // As a desktop's palette has them: links and placeholders readable on its window colour.
    QPalette palette = dark ? darkPalette() : lightPalette();
    palette.setColor(QPalette::Link, dark ? QColor(0x4d, 0xa3, 0xff) : QColor(0x0b, 0x5c, 0xd6));
    palette.setColor(QPalette::PlaceholderText, dark ? QColor(0x8e, 0x8e, 0x93) : QColor(0x8a, 0x8a, 0x8e));
    QApplication::setPalette(palette);

    AccountsWindow window;
    window.setRows(accounts());
    Preferences chosen;
    chosen.recentFirst = true;
    chosen.hideForks = true;
    window.general()->setPreferences(chosen);
    window.general()->setHasRecent(true);
    window.setEnvironmentNote(u"The first account's host is set by VELKARIN_GITHUB_API_URL."_s);
    window.findChild<QListWidget *>()->setCurrentRow(2);
    window.resize(window.sizeHint().width(), window.sizeHint().height() + 40);
    ok &= dialogShot(window, dark, 2).save(dir + u"/accounts-"_s + theme + u"@2x.png"_s);
    ok &= dialogShot(window, dark, 1).save(dir + u"/accounts-"_s + theme + u".png"_s);
    {
        // Two accounts, the second failing.
        AccountsWindow two;
        const QList<AccountRow> rows = accounts();
        two.setRows({rows.at(0), rows.at(2)});
        two.resize(two.sizeHint().width(), 260);
        ok &= dialogShot(two, dark, 2).save(dir + u"/accounts-two-"_s + theme + u"@2x.png"_s);
    }
    window.findChild<QPushButton *>(u"removeAccount"_s)->click();
    if (auto *box = window.findChild<QMessageBox *>(u"confirmRemoval"_s))
        ok &= dialogShot(*box, dark, 2).save(dir + u"/accounts-remove-"_s + theme + u"@2x.png"_s);
    else
        ok = false;

    HostPrompt host([](const QString &typed, int) {
        return typed.startsWith(u"https://"_s) ? QString() : u"The address must start with https://."_s;
    });
    host.findChild<QRadioButton *>(u"hostEnterpriseServer"_s)->setChecked(true);
    host.findChild<QLineEdit *>(u"hostServerField"_s)->setText(u"http://ghe.example.com"_s);
    host.findChild<QPushButton *>(u"hostNext"_s)->click();
    ok &= dialogShot(host, dark, 2).save(dir + u"/host-step-"_s + theme + u"@2x.png"_s);

    TokenPrompt::Context context{u"github.com"_s, QString(),
                                 QUrl(u"https://github.com/settings/tokens/new?scopes=repo,read:org&description=Velkarin"_s),
                                 QUrl(u"https://github.com/settings/personal-access-tokens/new"_s), u"mara-k"_s};
    TokenPrompt prompt(QString(), context, {}, {}, {});
    ok &= dialogShot(prompt, dark, 2).save(dir + u"/token-prompt-"_s + theme + u"@2x.png"_s);
    context.replacingLogin = u"mara-k"_s;
    context.ghLogin.reset();
    TokenPrompt replace(u"The token for mara-k expired on 3 Dec."_s, context, {}, {}, {});
    ok &= dialogShot(replace, dark, 2).save(dir + u"/token-replace-"_s + theme + u"@2x.png"_s);
    return ok;
}

bool writeShots(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    bool ok = true;
    for (const bool dark : {false, true}) {
        const QString theme = dark ? u"dark"_s : u"light"_s;
        SearchVM vm;
        SearchView view(&vm);
        view.rowDelegate()->setReferenceTime(referenceNow);
        view.setPalette(dark ? darkPalette() : lightPalette());
        vm.setItems(catalogue());
        vm.setSelected(2); // the private repository
        for (const qreal dpr : {1.0, 2.0}) {
            const QString suffix = dpr > 1 ? u"@2x.png"_s : u".png"_s;
            ok &= shot(view, dark, dpr).save(dir + u"/search-"_s + theme + suffix);
        }
        vm.setQuery(u"de"_s);
        ok &= shot(view, dark, 2).save(dir + u"/search-query-"_s + theme + u"@2x.png"_s);
        // The highlighted repository's actions (Tab), two rows down.
        vm.setWebBase(QUrl(u"https://github.com"_s));
        vm.setQuery(QString());
        vm.refilter();
        vm.setSelected(2);
        if (vm.openActions()) {
            vm.moveAction(2);
            ok &= shot(view, dark, 2).save(dir + u"/actions-"_s + theme + u"@2x.png"_s);
            vm.closeActions();
        } else {
            ok = false;
        }

        // Two accounts: each row names its own, and the footer says which one failed.
        {
            SearchVM twoVm;
            SearchView twoView(&twoVm);
            twoView.rowDelegate()->setReferenceTime(referenceNow);
            twoView.setPalette(dark ? darkPalette() : lightPalette());
            Sites sites;
            sites.add({u"default"_s, u"github.com"_s, u"mara-k"_s, QUrl(u"https://github.com"_s)});
            sites.add({u"b1"_s, u"ghe.example.com"_s, u"mkowalski"_s, QUrl(u"https://ghe.example.com"_s)});
            twoVm.setSites(sites, true);
            Items items;
            for (const Item &item : catalogue().mid(0, 5))
                items.append(item.withAccount(u"default"_s));
            const auto work = [](const QString &owner, const QString &name, const QString &pushedAt) {
                const QString url = u"https://ghe.example.com/"_s + owner + u'/' + name;
                return Item(url, Kind::Repo, name, owner, url, true, pushedAt).withAccount(u"b1"_s);
            };
            items << work(u"payments"_s, u"ledger-service"_s, u"2024-06-01T10:40:00Z"_s)
                  << work(u"payments"_s, u"deploy-config"_s, u"2024-05-30T16:20:00Z"_s)
                  << work(u"mkowalski"_s, u"scratch"_s, u"2024-04-11T08:00:00Z"_s);
            twoVm.setItems(items);
            twoVm.setNotes({{u"ghe.example.com: The token for mkowalski expires on 4 June 2024"_s, {},
                             u"Replace…"_s, PanelNote::Action::OpenAccounts}});
            twoVm.setQuery(u"de"_s);
            twoVm.refilter();
            ok &= shot(twoView, dark, 2).save(dir + u"/two-accounts-"_s + theme + u"@2x.png"_s);
        }

        // The settings: recently opened first on an empty query, and the marks
        // of starred, archived and forked repositories.
        {
            SearchVM markedVm;
            SearchView markedView(&markedVm);
            markedView.rowDelegate()->setReferenceTime(referenceNow);
            markedView.setPalette(dark ? darkPalette() : lightPalette());
            using M = Item::Mark;
            Items items = catalogue();
            items[4] = items[4].withMarks(M::Starred); // dotfiles: the user's own, starred
            items[6] = items[6].withMarks(M::Fork);
            items[7] = items[7].withMarks(M::Archived);
            const auto starred = [](const QString &owner, const QString &name, Item::Marks marks, const QString &pushed) {
                const QString url = u"https://github.com/"_s + owner + u'/' + name;
                return Item(url, Kind::Repo, name, owner, url, false, pushed, marks | M::Starred);
            };
            items << starred(u"qt"_s, u"qtbase"_s, {}, u"2024-06-01T09:00:00Z"_s)
                  << starred(u"mara-k"_s, u"old-deploy-scripts"_s, M::Archived | M::Fork, u"2020-01-10T09:00:00Z"_s);
            RecentItems recent;
            recent.record(items.at(5).url(), referenceNow.addDays(-3));
            recent.record(items.at(8).url(), referenceNow.addDays(-1));
            recent.record(items.at(3).url(), referenceNow.addSecs(-3600));
            Preferences preferences;
            preferences.recentFirst = true;
            preferences.includeStarred = true;
            markedVm.setCatalogue(ShownCatalogue(items, preferences, &recent, referenceNow));
            ok &= shot(markedView, dark, 2).save(dir + u"/recent-first-"_s + theme + u"@2x.png"_s);
            markedVm.setQuery(u"d"_s);
            markedVm.refilter();
            ok &= shot(markedView, dark, 2).save(dir + u"/marks-"_s + theme + u"@2x.png"_s);
        }

        SearchVM emptyVm;
        emptyVm.setHasToken(false);
        SearchView emptyView(&emptyVm);
        emptyView.setPalette(dark ? darkPalette() : lightPalette());
        ok &= shot(emptyView, dark, 2).save(dir + u"/no-token-"_s + theme + u"@2x.png"_s);
        ok &= writeAccountShots(dir, dark);
    }
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption out(u"out"_s, u"Write screenshots into <dir> and exit."_s, u"dir"_s);
    const QCommandLineOption dark(u"dark"_s, u"Dark palette for the window."_s);
    const QCommandLineOption accountsWindow(u"accounts"_s, u"Show the accounts window instead."_s);
    parser.addOptions({out, dark, accountsWindow});
    parser.process(app);

    if (parser.isSet(out))
        return writeShots(parser.value(out)) ? 0 : 1;

    if (parser.isSet(accountsWindow)) {
        QApplication::setPalette(parser.isSet(dark) ? darkPalette() : lightPalette());
        AccountsWindow window;
        window.setRows(accounts());
        QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
        window.present();
        return app.exec();
    }

    SearchVM vm;
    SearchView view(&vm);
    view.setPalette(parser.isSet(dark) ? darkPalette() : lightPalette());
    view.setAttribute(Qt::WA_TranslucentBackground);
    view.setWindowFlags(Qt::FramelessWindowHint);
    vm.onClose = [&app] { app.quit(); };
    vm.setItems(catalogue());
    view.show();
    return app.exec();
}
