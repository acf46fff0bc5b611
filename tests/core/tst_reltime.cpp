/*
 * Checks how RelTime turns a moment into a short label, a longer phrase or a millisecond count,
 * measured against a fixed clock so that results do not depend on when the tests run. Label tests
 * mostly pass through agoText, which writes an age as timestamp text for RelTime to read back,
 * while the phrase test hands over date objects directly. Malformed text must give an empty label,
 * and a time with an offset must name the same instant as its Z form.
 */
#include "core/RelTime.h"

#include <QTest>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {
const QDateTime now = QDateTime::fromString(u"2025-06-15T12:00:00Z"_s, Qt::ISODate);

// Works in whole seconds, because the format has no fraction and fractional text is among the
// rejected rows. A negative msAgo gives a time ahead of now; 59000 gives 2025-06-15T11:59:01Z.
QString agoText(qint64 msAgo)
{
    return now.addMSecs(-msAgo).toUTC().toString(u"yyyy-MM-ddTHH:mm:ss"_s) + u'Z';
}
} // namespace

class TestRelTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls a slot ending in _data to fill the table for the slot without that suffix, so
    // the two names of a pair must stay in step.
    void boundaries_data();
    void boundaries();
    void fractionIsDropped();
    void rejected_data();
    void rejected();
    void offsetEqualsZulu_data();
    void offsetEqualsZulu();
    void ago_data();
    void ago();
};

void TestRelTime::boundaries_data()
{
    QTest::addColumn<qint64>("seconds");
    QTest::addColumn<QString>("label");
    const qint64 day = 86400;
    QTest::newRow("0") << qint64(0) << u"now"_s;
    QTest::newRow("59") << qint64(59) << u"now"_s;
    QTest::newRow("an hour ahead") << qint64(-3600) << u"now"_s;
    QTest::newRow("60") << qint64(60) << u"1m"_s;
    QTest::newRow("3599") << qint64(3599) << u"59m"_s;
    QTest::newRow("3600") << qint64(3600) << u"1h"_s;
    QTest::newRow("86399") << qint64(86399) << u"23h"_s;
    QTest::newRow("86400") << day << u"1d"_s;
    QTest::newRow("one second short of 30 days") << 30 * day - 1 << u"29d"_s;
    QTest::newRow("30 days") << 30 * day << u"1mo"_s;
    QTest::newRow("31103999") << qint64(31103999) << u"11mo"_s;
    // A month counts as 30 days and a year as twelve of those, both cut down: 359 / 30 gives 11
    // months, 360 / 30 gives 12, hence 1y. With 365-day years the 720-day row would give 1y.
    QTest::newRow("359 days") << 359 * day << u"11mo"_s;
    QTest::newRow("360 days") << 360 * day << u"1y"_s;
    QTest::newRow("365 days") << 365 * day << u"1y"_s;
    QTest::newRow("720 days") << 720 * day << u"2y"_s;
    QTest::newRow("30 years") << 30 * 365 * day << u"30y"_s;
}

void TestRelTime::boundaries()
{
    QFETCH(qint64, seconds);
    QFETCH(QString, label);
    QCOMPARE(RelTime::shortLabel(agoText(seconds * 1000), now), label);
}

void TestRelTime::fractionIsDropped()
{
    // 59.9 seconds ago: the clock is 900 ms past the whole second of the text.
    const QString text = agoText(59000);
    // The age is 59900 ms here and 60000 ms in the next check, so rounding to the nearest second
    // would show 1m too early.
    QCOMPARE(RelTime::shortLabel(text, now.addMSecs(900)), u"now"_s);
    QCOMPARE(RelTime::shortLabel(text, now.addMSecs(1000)), u"1m"_s);
}

void TestRelTime::rejected_data()
{
    QTest::addColumn<std::optional<QString>>("text");
    QTest::newRow("absent") << std::optional<QString>();
    QTest::newRow("empty") << std::optional<QString>(u""_s);
    QTest::newRow("date only") << std::optional<QString>(u"2025-06-01"_s);
    QTest::newRow("fractional seconds") << std::optional<QString>(u"2025-06-01T10:00:00.5Z"_s);
    QTest::newRow("no zone designator") << std::optional<QString>(u"2025-06-01T10:00:00"_s);
    QTest::newRow("offset without colon") << std::optional<QString>(u"2025-06-01T10:00:00+0200"_s);
    QTest::newRow("hours-only offset") << std::optional<QString>(u"2025-06-01T10:00:00+02"_s);
    QTest::newRow("lower-case z") << std::optional<QString>(u"2025-06-01T10:00:00z"_s);
    QTest::newRow("space instead of T") << std::optional<QString>(u"2025-06-01 10:00:00Z"_s);
    QTest::newRow("month 13") << std::optional<QString>(u"2025-13-01T10:00:00Z"_s);
    QTest::newRow("month 0") << std::optional<QString>(u"2025-00-01T10:00:00Z"_s);
    QTest::newRow("February 30") << std::optional<QString>(u"2024-02-30T10:00:00Z"_s);
    QTest::newRow("February 29 in a common year") << std::optional<QString>(u"2023-02-29T10:00:00Z"_s);
    QTest::newRow("hour 24") << std::optional<QString>(u"2025-06-01T24:00:00Z"_s);
    QTest::newRow("minute 60") << std::optional<QString>(u"2025-06-01T10:60:00Z"_s);
    QTest::newRow("second 60") << std::optional<QString>(u"2025-06-01T10:00:60Z"_s);
    QTest::newRow("offset minutes 60") << std::optional<QString>(u"2025-06-01T10:00:00+01:60"_s);
    QTest::newRow("trailing space") << std::optional<QString>(u"2025-06-01T10:00:00Z "_s);
    // The escape takes exactly four hex digits, so the text is one Arabic-Indic two followed by
    // 025. A digit test based on Unicode classes would let it through.
    QTest::newRow("Arabic-Indic digits") << std::optional<QString>(u"\u0662025-06-01T10:00:00Z"_s);
}

void TestRelTime::rejected()
{
    QFETCH(std::optional<QString>, text);
    // QString equality treats null and empty alike, so either one passes as no label.
    QCOMPARE(RelTime::shortLabel(text, now), QString());
}

void TestRelTime::offsetEqualsZulu_data()
{
    QTest::addColumn<QString>("zulu");
    QTest::addColumn<QString>("offset");
    QTest::newRow("positive offset") << u"2025-06-15T09:30:00Z"_s << u"2025-06-15T11:30:00+02:00"_s;
    // 21:00 at five hours behind UTC is 02:00 UTC on the next day, so the date has to carry over.
    QTest::newRow("negative offset across midnight") << u"2025-06-14T02:00:00Z"_s << u"2025-06-13T21:00:00-05:00"_s;
    // RFC 3339 allows any offset up to 23:59, beyond what clocks use and what newer Qt reads.
    QTest::newRow("offset of twenty hours") << u"2025-06-15T09:30:00Z"_s << u"2025-06-14T13:30:00-20:00"_s;
    QTest::newRow("leap day") << u"2024-02-29T23:00:00Z"_s << u"2024-03-01T00:30:00+01:30"_s;
}

void TestRelTime::offsetEqualsZulu()
{
    QFETCH(QString, zulu);
    QFETCH(QString, offset);
    // Has to come first: two failed parses would compare equal in the next check, and the one
    // after it dereferences the result.
    QVERIFY(RelTime::parse(zulu));
    QCOMPARE(RelTime::parse(offset), RelTime::parse(zulu));
    // Anchors the value to Qt's own reading of the instant, which catches an error shared by both
    // forms.
    QCOMPARE(*RelTime::parse(zulu), QDateTime::fromString(zulu, Qt::ISODate).toMSecsSinceEpoch());
    QCOMPARE(RelTime::shortLabel(offset, now), RelTime::shortLabel(zulu, now));
}

QTEST_APPLESS_MAIN(TestRelTime)

void TestRelTime::ago_data()
{
    QTest::addColumn<qint64>("secondsAgo");
    QTest::addColumn<QString>("text");
    QTest::newRow("59 s") << qint64(59) << u"just now"_s;
    QTest::newRow("60 s") << qint64(60) << u"1 min ago"_s;
    QTest::newRow("59 min 59 s") << qint64(3599) << u"59 min ago"_s;
    QTest::newRow("1 h") << qint64(3600) << u"1 h ago"_s;
    QTest::newRow("23 h 59 min") << qint64(86399) << u"23 h ago"_s;
    QTest::newRow("1 d") << qint64(86400) << u"1 d ago"_s;
    // Unlike shortLabel, which shows years from 360 days on, this phrase still counts in days.
    QTest::newRow("400 d") << qint64(400 * 86400) << u"400 d ago"_s;
    QTest::newRow("clock set back an hour") << qint64(-3600) << u"just now"_s;
}

void TestRelTime::ago()
{
    QFETCH(qint64, secondsAgo);
    QFETCH(QString, text);
    QCOMPARE(RelTime::ago(now.addSecs(-secondsAgo), now), text);
}

#include "tst_reltime.moc"
