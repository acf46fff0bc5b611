// The pages and clone commands derived from an item's page: exact URLs on
// github.com and on an Enterprise base with a path, and nothing for an item
// the openable rule refuses or a name a shell could misread.
#include "core/ItemLinks.h"

#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

// The URL serves as both id and page, while title and owner are fixed at "n" and "o". An expected
// link naming octo/cat can therefore come from the URL alone, not from the title or subtitle.
Item repo(const QString &url) { return Item(url, Kind::Repo, u"n"_s, u"o"_s, url, false, std::nullopt); }
Item org(const QString &url) { return Item(url, Kind::Org, u"o"_s, u"Organization"_s, url, false, std::nullopt); }

// Turns "no link" into "-", so that a refusal fits the same text column as a URL. Full encoding
// keeps the comparison exact.
QString text(const std::optional<QUrl> &url) { return url ? url->toString(QUrl::FullyEncoded) : u"-"_s; }

} // namespace

// Makes the enum usable as a column type in the test tables. The macro has to stand outside any
// namespace, hence the qualified name.
Q_DECLARE_METATYPE(velkarin::ItemLinks::Page)

class TestItemLinks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Each row names a web base, an item page and the page asked for; "-" as the expected text
    // means that no link may be given.
    void pages_data()
    {
        using P = ItemLinks::Page;
        QTest::addColumn<QString>("webBase");
        QTest::addColumn<bool>("isRepo");
        QTest::addColumn<QString>("itemUrl");
        QTest::addColumn<P>("page");
        QTest::addColumn<QString>("expected");
        const QString gh = u"https://github.com"_s;
        const QString ghe = u"https://ghe.example.com/github"_s;
        // Asking for the item's own page gives its URL back unchanged.
        QTest::newRow("open") << gh << true << u"https://github.com/octo/cat"_s << P::Open << u"https://github.com/octo/cat"_s;
        QTest::newRow("issues") << gh << true << u"https://github.com/octo/cat"_s << P::Issues
                                << u"https://github.com/octo/cat/issues"_s;
        // The last path segment is GitHub's own word, "pulls", not the name of the enumerator.
        QTest::newRow("pull requests") << gh << true << u"https://github.com/octo/cat"_s << P::PullRequests
                                       << u"https://github.com/octo/cat/pulls"_s;
        QTest::newRow("actions") << gh << true << u"https://github.com/octo/cat"_s << P::Actions
                                 << u"https://github.com/octo/cat/actions"_s;
        QTest::newRow("releases") << gh << true << u"https://github.com/octo/cat"_s << P::Releases
                                  << u"https://github.com/octo/cat/releases"_s;
        QTest::newRow("wiki") << gh << true << u"https://github.com/octo/cat"_s << P::Wiki
                              << u"https://github.com/octo/cat/wiki"_s;
        QTest::newRow("settings") << gh << true << u"https://github.com/octo/cat"_s << P::Settings
                                  << u"https://github.com/octo/cat/settings"_s;
        QTest::newRow("odd but real names") << gh << true << u"https://github.com/a-b_c/x.y-z_"_s << P::PullRequests
                                            << u"https://github.com/a-b_c/x.y-z_/pulls"_s;
        // The base's path is not part of the repository's name: after /github, the two segments
        // left are owner "team" and repository "tool".
        QTest::newRow("Enterprise with a path") << ghe << true << u"https://ghe.example.com/github/team/tool"_s
                                                << P::Actions << u"https://ghe.example.com/github/team/tool/actions"_s;
        // An organisation's page is not just extended at its end: "orgs" goes in before the name,
        // so /acme becomes /orgs/acme/repositories.
        QTest::newRow("organisation's repositories") << gh << false << u"https://github.com/acme"_s << P::Repositories
                                                     << u"https://github.com/orgs/acme/repositories"_s;
        // With a base that has a path, "orgs" goes after that path: /github/acme becomes
        // /github/orgs/acme/people.
        QTest::newRow("organisation's people, Enterprise")
            << ghe << false << u"https://ghe.example.com/github/acme"_s << P::People
            << u"https://ghe.example.com/github/orgs/acme/people"_s;
        // Some pages exist for one kind only. Asking for the wrong kind gives nothing, not a link
        // that leads nowhere.
        QTest::newRow("no issues for an organisation") << gh << false << u"https://github.com/acme"_s << P::Issues << u"-"_s;
        QTest::newRow("no people for a repository") << gh << true << u"https://github.com/octo/cat"_s << P::People << u"-"_s;
        QTest::newRow("another host is refused") << gh << true << u"https://evil.example/octo/cat"_s << P::Issues
                                                 << u"-"_s;
        // What stands before the @ is user info, and the real host is evil.example. Comparing the
        // start of the text with the base would let this through; the parsed host has to be
        // compared.
        QTest::newRow("user info is refused") << gh << true << u"https://github.com@evil.example/octo/cat"_s
                                              << P::Issues << u"-"_s;
        // Host and path are right here, so the scheme alone decides.
        QTest::newRow("http downgrade is refused") << gh << true << u"http://github.com/octo/cat"_s << P::Issues
                                                   << u"-"_s;
        // A repository's page has exactly two segments after the base, and this one has four.
        QTest::newRow("a deeper path is not a repository") << gh << true << u"https://github.com/octo/cat/tree/x"_s
                                                           << P::Issues << u"-"_s;
        // The host matches, but the path does not begin with the base's /github.
        QTest::newRow("outside the Enterprise path") << ghe << true << u"https://ghe.example.com/octo/cat"_s
                                                     << P::Issues << u"-"_s;
        QTest::newRow("a query is not a page") << gh << true << u"https://github.com/octo/cat?x=1"_s << P::Issues
                                               << u"-"_s;
    }
    void pages()
    {
        QFETCH(QString, webBase);
        QFETCH(bool, isRepo);
        QFETCH(QString, itemUrl);
        QFETCH(ItemLinks::Page, page);
        QFETCH(QString, expected);
        const Item item = isRepo ? repo(itemUrl) : org(itemUrl);
        QCOMPARE(text(ItemLinks::page(item, page, QUrl(webBase))), expected);
    }

    // Number 0 gives no link, and an organisation gives none even for a number that would do for a
    // repository.
    void issueNumber()
    {
        const QUrl gh(u"https://github.com"_s);
        QCOMPARE(text(ItemLinks::issue(repo(u"https://github.com/octo/cat"_s), 123, gh)),
                 u"https://github.com/octo/cat/issues/123"_s);
        QCOMPARE(text(ItemLinks::issue(repo(u"https://github.com/octo/cat"_s), 0, gh)), u"-"_s);
        QCOMPARE(text(ItemLinks::issue(org(u"https://github.com/acme"_s), 5, gh)), u"-"_s);
    }

    // Each row holds both commands for one item, with "-" where there must be none. The names come
    // from the URL and end up in text a user pastes into a shell, so the rows look at what a shell
    // and git would make of them.
    void cloneCommands_data()
    {
        QTest::addColumn<QString>("webBase");
        QTest::addColumn<bool>("isRepo");
        QTest::addColumn<QString>("itemUrl");
        QTest::addColumn<QString>("https");
        QTest::addColumn<QString>("ssh");
        QTest::newRow("github.com") << u"https://github.com"_s << true << u"https://github.com/octo/cat"_s
                                    << u"git clone https://github.com/octo/cat.git"_s
                                    << u"git clone git@github.com:octo/cat.git"_s;
        QTest::newRow("Enterprise with a path and a port")
            << u"https://ghe.example.com:8443/github"_s << true << u"https://ghe.example.com:8443/github/team/tool.js"_s
            << u"git clone https://ghe.example.com:8443/github/team/tool.js.git"_s
            << u"git clone git@ghe.example.com:team/tool.js.git"_s;
        // Decoded, the name reads "cat;rm -rf", which a shell would take as two commands.
        QTest::newRow("a name a shell would misread") << u"https://github.com"_s << true
                                                      << u"https://github.com/octo/cat%3Brm%20-rf"_s << u"-"_s << u"-"_s;
        QTest::newRow("a name of two dots") << u"https://github.com"_s << true << u"https://github.com/octo/.."_s
                                            << u"-"_s << u"-"_s;
        // %2E is an encoded dot, so this is the same name as in the row above; the check has to
        // see through the encoding.
        QTest::newRow("two encoded dots") << u"https://github.com"_s << true << u"https://github.com/octo/%2E%2E"_s
                                          << u"-"_s << u"-"_s;
        QTest::newRow("a name of only dots") << u"https://github.com"_s << true << u"https://github.com/octo/..."_s
                                             << u"-"_s << u"-"_s;
        // A leading dash is refused in the name, and in the next row in the owner, since a command
        // line could take it for an option.
        QTest::newRow("a name that reads as an option") << u"https://github.com"_s << true
                                                        << u"https://github.com/octo/-x"_s << u"-"_s << u"-"_s;
        QTest::newRow("an owner that reads as an option") << u"https://github.com"_s << true
                                                          << u"https://github.com/-x/cat"_s << u"-"_s << u"-"_s;
        QTest::newRow("command substitution in the name") << u"https://github.com"_s << true
                                                          << u"https://github.com/octo/$(id)"_s << u"-"_s << u"-"_s;
        // git strips one ".git" from the URL for the folder's name: "x.git.git" would clone into "x.git",
        // and a repository called ".git" into the folder ".git".
        QTest::newRow("a name ending in .git") << u"https://github.com"_s << true << u"https://github.com/octo/x.git"_s
                                               << u"-"_s << u"-"_s;
        QTest::newRow("a name that is .git") << u"https://github.com"_s << true << u"https://github.com/octo/.git"_s
                                             << u"-"_s << u"-"_s;
        // Unlike a repository's name, the web base is not refused for such characters: the URL is
        // put in single quotes, where a shell expands nothing. The SSH command leaves the base's
        // path out and so needs no quotes.
        QTest::newRow("command substitution in the web base's path")
            << u"https://ghe.example.com/$(id)"_s << true << u"https://ghe.example.com/$(id)/octo/cat"_s
            << u"git clone 'https://ghe.example.com/$(id)/octo/cat.git'"_s
            << u"git clone git@ghe.example.com:octo/cat.git"_s;
        // A single quote cannot stand inside single quotes, so it is written as '\'': close, an
        // escaped quote, open again. The doubled backslash is C++ spelling for one.
        QTest::newRow("a quote in the web base's path")
            << u"https://ghe.example.com/it's"_s << true << u"https://ghe.example.com/it's/octo/cat"_s
            << u"git clone 'https://ghe.example.com/it'\\''s/octo/cat.git'"_s
            << u"git clone git@ghe.example.com:octo/cat.git"_s;
        // Brackets are a pattern to a shell, and git reads a bare IPv6 address's colons as the path's start.
        QTest::newRow("an IPv6 base") << u"https://[::1]:8443"_s << true << u"https://[::1]:8443/octo/cat"_s
                                      << u"git clone 'https://[::1]:8443/octo/cat.git'"_s
                                      << u"git clone 'git@[::1]:octo/cat.git'"_s;
        QTest::newRow("an organisation has none") << u"https://github.com"_s << false << u"https://github.com/acme"_s
                                                  << u"-"_s << u"-"_s;
    }
    void cloneCommands()
    {
        QFETCH(QString, webBase);
        QFETCH(bool, isRepo);
        QFETCH(QString, itemUrl);
        QFETCH(QString, https);
        QFETCH(QString, ssh);
        // The flag picks the kind, since the same URL is read differently for a repository and for
        // an organisation.
        const Item item = isRepo ? repo(itemUrl) : org(itemUrl);
        // Both commands are checked for every row, so a refused name has to be refused in both
        // forms.
        QCOMPARE(ItemLinks::cloneHttps(item, QUrl(webBase)).value_or(u"-"_s), https);
        QCOMPARE(ItemLinks::cloneSsh(item, QUrl(webBase)).value_or(u"-"_s), ssh);
    }
};

QTEST_APPLESS_MAIN(TestItemLinks)
#include "tst_itemlinks.moc"
