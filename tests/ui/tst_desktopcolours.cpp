/*
 * Checks two places where the desktop's colours come in: a colour scheme's text turned into an
 * optional QPalette, and the symbolic SVG icon recoloured through its style sheet. The palette
 * test runs once per data row, which pairs a text with the colours wanted or with a refusal. The
 * icon test reads the SVG from the source tree, puts a text colour into it, renders it into an
 * image and examines the pixels. The tests share no state, so each can run alone.
 */
#include "ui/PlasmaColours.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

using namespace velkarin;

// Plasma's colour schemes as the tray icon and the panel meet them.
class TestDesktopColours : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void kdeGlobalsToPalette_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("read");
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("windowText");
        QTest::addColumn<QColor>("highlight");
        // The View group's background (20,22,24) differs from the Window group's (32,35,38), so a
        // reader that takes its window colour from the wrong group fails this row.
        const QString dark = "[General]\nColorScheme=BreezeDark\n\n[Colors:Window]\nBackgroundNormal=32,35,38\n"
                             "ForegroundNormal=252,252,252\n\n[Colors:View]\nBackgroundNormal=20,22,24\n"
                             "ForegroundNormal=252,252,252\n\n[Colors:Selection]\nBackgroundNormal=61,174,233\n"
                             "ForegroundNormal=252,252,252\n";
        QTest::newRow("BreezeDark") << dark << true << QColor(32, 35, 38) << QColor(252, 252, 252)
                                    << QColor(61, 174, 233);
        // There is no Selection group here. The invalid QColor in the last column tells the test
        // to skip the highlight comparison.
        QTest::newRow("light, with alpha and spaces")
            << "[Colors:Window]\nBackgroundNormal = 239,240,241,255\nForegroundNormal=35, 38, 41\n" << true
            << QColor(239, 240, 241) << QColor(35, 38, 41) << QColor();
        QTest::newRow("no window colours") << "[Colors:View]\nBackgroundNormal=1,2,3\n" << false << QColor()
                                           << QColor() << QColor();
        // 256 is one past the highest channel value. The whole text is refused, neither clamped to
        // 255 nor half read, although its ForegroundNormal is good.
        QTest::newRow("a channel out of range") << "[Colors:Window]\nBackgroundNormal=256,0,0\nForegroundNormal=0,0,0\n"
                                                << false << QColor() << QColor() << QColor();
        QTest::newRow("two channels") << "[Colors:Window]\nBackgroundNormal=1,2\nForegroundNormal=0,0,0\n" << false
                                      << QColor() << QColor() << QColor();
        QTest::newRow("not a colour file") << "\x01\x02 garbage = = [" << false << QColor() << QColor() << QColor();
    }

    void kdeGlobalsToPalette()
    {
        QFETCH(QString, text);
        QFETCH(bool, read);
        QFETCH(QColor, window);
        QFETCH(QColor, windowText);
        QFETCH(QColor, highlight);
        const std::optional<QPalette> palette = PlasmaColours::fromKdeGlobals(text);
        QCOMPARE(palette.has_value(), read);
        // A refused text leaves the optional empty, so the test must return before the
        // dereferences below.
        if (!read)
            return;
        QCOMPARE(palette->color(QPalette::Window), window);
        QCOMPARE(palette->color(QPalette::WindowText), windowText);
        if (highlight.isValid())
            QCOMPARE(palette->color(QPalette::Highlight), highlight);
        // Disabled text stays legible yet apart from the normal one.
        QVERIFY(palette->color(QPalette::Disabled, QPalette::WindowText) != windowText);
    }

    // Plasma draws the installed symbolic icon with the panel's text colour put
    // into the icon's "current-color-scheme" style sheet; every shape must take it.
    void symbolicIconTakesThePanelsTextColour_data()
    {
        QTest::addColumn<QString>("ink");
        QTest::newRow("BreezeDark's text") << "#fcfcfc";
        QTest::newRow("BreezeLight's text") << "#232629";
    }

    void symbolicIconTakesThePanelsTextColour()
    {
        QFETCH(QString, ink);
        QFile file(QStringLiteral(VELKARIN_SOURCE_DIR "/resources/app/org.velkarin.Velkarin-symbolic.svg"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        QString svg = QString::fromUtf8(file.readAll());
        QVERIFY(svg.contains(QStringLiteral("id=\"current-color-scheme\"")));
        // One class and one fill are wanted per path. A shape with a fixed fill would keep its own
        // colour on every scheme.
        const qsizetype shapes = svg.count(QStringLiteral("<path"));
        QCOMPARE(svg.count(QStringLiteral("class=\"ColorScheme-Text\"")), shapes);
        QCOMPARE(svg.count(QStringLiteral("fill=\"currentColor\"")), shapes);
        svg.replace(QRegularExpression(QStringLiteral("\\.ColorScheme-Text \\{[^}]*\\}")),
                    QStringLiteral(".ColorScheme-Text { color:%1; }").arg(ink));

        QSvgRenderer renderer(svg.toUtf8());
        QVERIFY(renderer.isValid());
        QImage image(48, 48, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Edge pixels are blended and their colour may be rounded, so only fully opaque
                // ones are compared.
                if (pixel.alpha() < 255)
                    continue;
                QCOMPARE(pixel.name(), QColor(ink).name());
                ++inked;
            }
        }
        // An image left blank would pass the loop above without one comparison; this count, out of
        // 48 × 48 = 2304 pixels, rules that out.
        QVERIFY2(inked > 100, "the glyph drew almost nothing");
    }
};

QTEST_MAIN(TestDesktopColours)
#include "tst_desktopcolours.moc"
