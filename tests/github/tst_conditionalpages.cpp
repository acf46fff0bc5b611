/*
 * Checks when a saved page may be asked for with its ETag, and what a 304 answer then stands for.
 * The catalogue is one list of items cut into pages: a page records how many items it gave, so its
 * slice is found by adding up the counts before it. Tests build ConditionalPages from values in
 * memory or through fromDisk, which reads a saved catalogue and a page file that must agree with
 * each other and with the binding. Tests of refusal first save a good page file, then change one
 * thing.
 */
#include "core/Cache.h"
#include "github/ConditionalPages.h"
#include "github/PageValidators.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace velkarin;

using Page = PageValidators::Page;
using Content = ConditionalPages::Content;
using Ids = QList<qint64>;
using SsoIds = std::optional<QList<qint64>>;

// QTest keeps table cells as meta-type values, so the two column types that are not Qt's own are
// declared here for addColumn and QFETCH.
Q_DECLARE_METATYPE(SsoIds)
Q_DECLARE_METATYPE(velkarin::PageValidators::Binding)

namespace {

const QString orgsPath = u"/user/orgs?per_page=100"_s;
const QString page1 = u"/user/repos?page=1"_s;
const QString page2 = u"/user/repos?page=2"_s;

// The login is the only input, so two calls with the same login build equal items; comparisons
// against a freshly built catalogue rely on that.
Item org(const QString &login)
{
    const QString url = u"https://github.example/"_s + login;
    return Item(url, Kind::Org, login, u"Organization"_s, url, false, std::nullopt);
}

// Odd numbers set the flag after the URL: repo(1) and repo(3) have it, repo(0) and repo(2) do not.
Item repo(int i)
{
    const QString url = u"https://github.example/bob/r%1"_s.arg(i);
    return Item(url, Kind::Repo, u"r%1"_s.arg(i), u"bob"_s, url, i % 2, std::nullopt);
}

// Two organisations, then a page of three repositories and one of one.
Items savedCatalogue()
{
    // The order is part of the data: the pages claim 2, 3 and 1 items, so they start at 0, 2 and
    // 5. Adding or moving an item here means changing the counts in savedPages() too.
    return {org(u"acme"_s), org(u"umbrella"_s), repo(0), repo(1), repo(2), repo(3)};
}

QList<Page> savedPages()
{
    // The last member tells two cases apart: std::nullopt is a page without a note, while an empty
    // Ids is a page with partial results that named no organisation. The counts 2 + 3 + 1 must
    // equal the six items of savedCatalogue(), or the saved pages are refused on load.
    return {
        Page{orgsPath, "W/\"o\"", 2, {11, 22}, Ids{22}},
        Page{page1, {}, 3, {}, std::nullopt}, // came without an ETag
        Page{page2, "\"p2\"", 1, {}, Ids{}},
    };
}

// Pages are loaded only under the binding they were saved with; a difference in either address or
// in the number gives an empty list.
const PageValidators::Binding binding{u"https://api.github.example"_s, u"https://github.example"_s, 1};

} // namespace

// The tests share one temporary cache directory, so files written by one are seen by the next
// unless init() resets them.
class TestConditionalPages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_cacheHome;

    void writeSidecar(const QJsonObject &root)
    {
        QFile file(PageValidators::filePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Owner-only access keeps the mode acceptable, so that an edited file is refused for its
        // content and not for its permissions.
        QVERIFY(file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        file.write(QJsonDocument(root).toJson(QJsonDocument::Compact));
    }

    // Gives an empty object when the file cannot be opened or parsed; the caller checks for that
    // before editing, since changes to an empty root would prove nothing.
    QJsonObject savedSidecar()
    {
        QFile file(PageValidators::filePath());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(m_cacheHome.isValid());
        // Has to happen before a path is asked for, so that the catalogue and page files land in
        // the temporary directory and not in the user's real cache.
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_cacheHome.path()));
    }
    void init()
    {
        // QTest calls init() before each data row as well, and the row before may have left a
        // link, a FIFO or a spoiled file at this path.
        PageValidators::remove();
        QCOMPARE(Cache::save(savedCatalogue()), Cache::SaveOutcome::Saved);
    }

    void validatorSentForEachPage_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("withNotes");
        QTest::addColumn<QByteArray>("validator");
        QTest::newRow("a page with its ETag") << orgsPath << false << QByteArray("W/\"o\"");
        // Its ETag follows the body: a note that changed alone would come back as a 304.
        QTest::newRow("the same page with a single-sign-on note: asked in full") << orgsPath << true << QByteArray();
        // The note is an empty list but is present, so page2 is asked in full although it has the
        // ETag "p2".
        QTest::newRow("a page with partial results naming none: asked in full") << page2 << true << QByteArray();
        QTest::newRow("a page that came without one: asked in full") << page1 << false << QByteArray();
        QTest::newRow("a page not saved: asked in full") << u"/user/repos?page=3"_s << false << QByteArray();
    }
    void validatorSentForEachPage()
    {
        QFETCH(QString, path);
        QFETCH(bool, withNotes);
        QFETCH(QByteArray, validator);
        QList<Page> saved = savedPages();
        if (!withNotes) {
            // Clears the notes of all pages, which leaves the missing ETag or the unknown path as
            // the reason for an empty validator.
            for (Page &page : saved)
                page.ssoPartial.reset();
        }
        const ConditionalPages pages(savedCatalogue(), saved);
        QCOMPARE(pages.validatorFor(path), validator);
        // With nothing saved there is no path that could be asked conditionally.
        QCOMPARE(ConditionalPages().validatorFor(path), QByteArray());
    }

    // A 304 gives the page's items from the saved catalogue, at its place,
    // and the notes' data it came with; the 304's own header wins.
    void unchangedPageGivesWhatItGaveThen_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<SsoIds>("ssoOn304");
        QTest::addColumn<Items>("items");
        QTest::addColumn<Ids>("orgIds");
        QTest::addColumn<SsoIds>("sso");
        const Items saved = savedCatalogue();
        // The 304 brings no note of its own here, so the saved Ids{22} is expected back.
        QTest::newRow("organisations: their ids, the saved note")
            << orgsPath << SsoIds() << saved.mid(0, 2) << Ids{11, 22} << SsoIds(Ids{22});
        QTest::newRow("organisations, the 304 naming others")
            << orgsPath << SsoIds(Ids{11}) << saved.mid(0, 2) << Ids{11, 22} << SsoIds(Ids{11});
        // The items start at 2 + 3 = 5, which is repo(3). The test asks for this page alone, so
        // its place has to come from the saved counts and not from pages asked earlier.
        QTest::newRow("last page: after the others' items, partial results naming none")
            << page2 << SsoIds() << saved.mid(5, 1) << Ids{} << SsoIds(Ids{});
    }
    void unchangedPageGivesWhatItGaveThen()
    {
        QFETCH(QString, path);
        QFETCH(SsoIds, ssoOn304);
        QFETCH(Items, items);
        QFETCH(Ids, orgIds);
        QFETCH(SsoIds, sso);
        ConditionalPages pages(savedCatalogue(), savedPages());
        QCOMPARE(pages.unchanged(path, QByteArray(), ssoOn304), (Content{items, orgIds, sso}));
    }

    // What this sync's pages gave, in the order asked, for the next one.
    void pagesOfThisSyncAreKept()
    {
        ConditionalPages pages(savedCatalogue(), savedPages());
        // The saved W/"o" has to survive a 304 that does not repeat it, or the next sync could not
        // ask conditionally.
        const Content orgs = pages.unchanged(orgsPath, QByteArray(), std::nullopt); // 304 without its ETag
        const Content fresh{{repo(7), repo(8)}, {}, std::nullopt};
        QCOMPARE(pages.fetched(page1, QByteArray(), fresh), fresh); // 200 without an ETag
        // The 304 brings a new ETag, which replaces "p2", while the count of 1 and the empty note
        // are carried over.
        pages.unchanged(page2, "\"p2-new\"", std::nullopt);
        QCOMPARE(orgs.items, savedCatalogue().mid(0, 2));
        // page1 now counts 2 items, from the fresh answer, where the saved page had 3.
        const QList<Page> expected{
            Page{orgsPath, "W/\"o\"", 2, {11, 22}, Ids{22}},
            Page{page1, {}, 2, {}, std::nullopt},
            Page{page2, "\"p2-new\"", 1, {}, Ids{}},
        };
        QCOMPARE(pages.pages(), expected);
    }

    void savedPagesRoundTrip()
    {
        PageValidators::save(savedPages(), savedCatalogue(), binding);
        QCOMPARE(PageValidators::load(savedCatalogue(), binding), savedPages());
        // The ETags read back are sent (those of pages without a note).
        QList<Page> quiet = savedPages();
        // page2 is the last entry; with its note left in place validatorFor would give nothing
        // even after a correct read.
        quiet[2].ssoPartial.reset();
        PageValidators::save(quiet, savedCatalogue(), binding);
        // Reads the catalogue that init() saved, the same one the pages were just saved for.
        const ConditionalPages pages = ConditionalPages::fromDisk(binding);
        QCOMPARE(pages.validatorFor(page2), QByteArray("\"p2\""));
        // The struct keyword is needed because a function of the same name hides the type.
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(PageValidators::filePath()).constData(), &info) == 0);
        // The mask drops the file type bits and keeps the permission and special bits, so the mode
        // must be exactly 0600.
        QCOMPARE(info.st_mode & 07777, mode_t(0600));
    }

    // Another account's pages live in files of their own and stand only for its catalogue.
    void accountsKeepTheirOwnPages()
    {
        const QString cache = Cache::filePath(u"a2b4c6"_s);
        const QString validators = PageValidators::filePath(u"a2b4c6"_s);
        QCOMPARE(validators, m_cacheHome.path() + u"/velkarin/velkarin-a2b4c6.etags"_s);
        QCOMPARE(PageValidators::filePath(u"default"_s), PageValidators::filePath());
        // Its starred repositories' pages beside their own file, apart from its catalogue's.
        QCOMPARE(PageValidators::starredFilePath(u"a2b4c6"_s),
                 m_cacheHome.path() + u"/velkarin/velkarin-a2b4c6.starred-etags"_s);
        QCOMPARE(PageValidators::starredFilePath(u"default"_s),
                 m_cacheHome.path() + u"/velkarin/velkarin.starred-etags"_s);
        // Two items for two pages of one each, so the counts add up for this catalogue as well.
        const Items other{org(u"initech"_s), repo(9)};
        const QList<Page> otherPages{Page{orgsPath, "W/\"x\"", 1, {33}, std::nullopt},
                                     Page{page1, "W/\"y\"", 1, {}, std::nullopt}};
        QCOMPARE(Cache::save(cache, other), Cache::SaveOutcome::Saved);
        PageValidators::save(validators, otherPages, other, binding);
        // init() removed the default page file, so an empty list shows that the save went to the
        // account's own path alone.
        QVERIFY(PageValidators::load(savedCatalogue(), binding).isEmpty());
        QCOMPARE(PageValidators::load(validators, other, binding), otherPages);
        const ConditionalPages pages = ConditionalPages::fromDisk(cache, validators, binding);
        QCOMPARE(pages.validatorFor(page1), QByteArray("W/\"y\""));
        QVERIFY(ConditionalPages::fromDisk(binding).validatorFor(page1).isEmpty());
        PageValidators::remove(validators);
        QVERIFY(!QFile::exists(validators));
    }

    // Saved items stand for a 304 only where they were built the same way
    // from the same server's pages.
    void notUsedUnderAnythingElse_data()
    {
        QTest::addColumn<PageValidators::Binding>("other");
        QTest::addColumn<Items>("catalogue");
        PageValidators::Binding api = binding, web = binding, derivation = binding;
        api.apiBase = u"https://ghe.example/api/v3"_s;
        web.webBase = u"https://ghe.example"_s;
        derivation.derivation = 2;
        Items edited = savedCatalogue();
        // Replaces repo(1) but keeps six items, so the counts still add up and the refusal has to
        // come from the items themselves.
        edited[3] = repo(9);
        QTest::newRow("another API base") << api << savedCatalogue();
        QTest::newRow("another web base") << web << savedCatalogue();
        QTest::newRow("another way of building items") << derivation << savedCatalogue();
        QTest::newRow("another catalogue") << binding << edited;
    }
    void notUsedUnderAnythingElse()
    {
        QFETCH(PageValidators::Binding, other);
        QFETCH(Items, catalogue);
        PageValidators::save(savedPages(), savedCatalogue(), binding);
        // Shows that the file is good under its own binding and catalogue, so the empty result
        // below is due to the one difference.
        QVERIFY(!PageValidators::load(savedCatalogue(), binding).isEmpty());
        QVERIFY(PageValidators::load(catalogue, other).isEmpty());
        // The rows with another binding are also tried through fromDisk, which takes the catalogue
        // from disk.
        if (catalogue == savedCatalogue()) {
            QCOMPARE(Cache::save(catalogue), Cache::SaveOutcome::Saved);
            QCOMPARE(ConditionalPages::fromDisk(other).validatorFor(orgsPath), QByteArray());
        }
    }

    // A file we did not write as it stands is not used; nothing is fetched
    // conditionally then.
    void filesNotOursAreRefused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a link to a valid file") << u"link"_s;
        QTest::newRow("readable by others (0644)") << u"0644"_s;
        QTest::newRow("readable by the group (0640)") << u"0640"_s;
        QTest::newRow("another user's") << u"another-user"_s;
        QTest::newRow("a FIFO") << u"fifo"_s;
        QTest::newRow("not JSON") << u"garbage"_s;
        QTest::newRow("the format before pages without ETags") << u"version-1"_s;
        QTest::newRow("counts that do not add up to the catalogue") << u"counts"_s;
        QTest::newRow("organisation ids for fewer items than the page gave") << u"ids"_s;
        QTest::newRow("an organisation id that is not a whole number") << u"fraction"_s;
        QTest::newRow("one path twice") << u"twice"_s;
        QTest::newRow("an ETag with a line break") << u"etag"_s;
    }
    void filesNotOursAreRefused()
    {
        QFETCH(QString, kind);
        PageValidators::save(savedPages(), savedCatalogue(), binding);
        const QByteArray path = QFile::encodeName(PageValidators::filePath());
        QJsonObject root = savedSidecar();
        QVERIFY(!root.isEmpty());
        QJsonArray pages = root.value("pages"_L1).toArray();
        // Qt's JSON containers are values: at() gives a copy, so the changed page goes back into
        // the array and the array back into the root. Nothing reaches the disk until
        // writeSidecar().
        const auto setPage = [&](int index, const char *key, const QJsonValue &value) {
            QJsonObject page = pages.at(index).toObject();
            page.insert(QLatin1StringView(key), value);
            pages.replace(index, page);
            root.insert("pages"_L1, pages);
        };
        if (kind == u"link") {
            const QByteArray elsewhere = QFile::encodeName(m_cacheHome.filePath(u"elsewhere"_s));
            // The file is moved whole, so its content and mode stay good and the link is the only
            // difference.
            QVERIFY(::rename(path.constData(), elsewhere.constData()) == 0);
            QVERIFY(::symlink(elsewhere.constData(), path.constData()) == 0);
        } else if (kind == u"0644" || kind == u"0640") {
            QVERIFY(::chmod(path.constData(), kind == u"0644" ? 0644 : 0640) == 0);
        } else if (kind == u"another-user") {
            if (::geteuid() != 0)
                QSKIP("giving a file to another user takes root");
            QVERIFY(::chown(path.constData(), 65534, 65534) == 0);
        } else if (kind == u"fifo") {
            QVERIFY(QFile::remove(PageValidators::filePath()));
            // Mode 0600 leaves the file type as the only fault. Opening a FIFO for reading
            // normally waits for a writer, and there is none here, so load() must also return
            // without hanging.
            QVERIFY(::mkfifo(path.constData(), 0600) == 0);
        } else if (kind == u"garbage") {
            // Opening truncates the existing file and keeps its mode; the end of this block closes
            // it, which flushes the text before load() reads it.
            QFile file(PageValidators::filePath());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("{\"version\":2,");
        } else {
            // These rows stay valid JSON with a good mode. For "counts" the sum becomes 2 + 3 + 2
            // = 7 against six items; "ids" leaves one id for a page of two; "fraction" keeps two
            // ids, so the number of them is right and only 22.5 is wrong.
            if (kind == u"version-1")
                root.insert("version"_L1, 1);
            else if (kind == u"counts")
                setPage(2, "count", 2);
            else if (kind == u"ids")
                setPage(0, "org_ids", QJsonArray{11});
            else if (kind == u"fraction")
                setPage(0, "org_ids", QJsonArray{11, 22.5});
            else if (kind == u"twice")
                setPage(2, "path", page1);
            else if (kind == u"etag")
                setPage(2, "etag", u"\"p2\"\nX-Injected: 1"_s);
            writeSidecar(root);
        }
        QVERIFY(PageValidators::load(savedCatalogue(), binding).isEmpty());
    }
};

// Runs with a core application only, so no display is needed. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestConditionalPages)
#include "tst_conditionalpages.moc"
