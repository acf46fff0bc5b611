// The wait between opening a URL from the panel and hiding it: it ends when
// the window's activation token was made (Qt starts the browser then), and
// only where none comes, at the limit.
#include "platform/ActivationHandOver.h"

#include <QTest>
#include <QWindow>

using namespace velkarin;
using namespace std::chrono_literals;

namespace {

// Stands in for Qt's platform window, which announces the token so.
class TokenSource : public QObject
{
    Q_OBJECT

Q_SIGNALS:
    void xdgActivationTokenCreated(const QString &token);
};

} // namespace

class TestActivationHandOver : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The compositor stalled for half a second after Return (under load): the
    // token comes late, and the panel must still be there when it does.
    void aLateTokenStillFindsThePanel()
    {
        TokenSource source;
        QObject context;
        int ran = 0;
        new ActivationHandOver(&source, &context, [&ran] { ++ran; }, ActivationHandOver::defaultLimit);
        QTest::qWait(500);
        QCOMPARE(ran, 0);
        Q_EMIT source.xdgActivationTokenCreated(QStringLiteral("token"));
        QCOMPARE(ran, 1);
        // Once only: neither another token nor the limit runs it again.
        Q_EMIT source.xdgActivationTokenCreated(QStringLiteral("another"));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCOMPARE(context.children().size(), 0);
        QCOMPARE(ran, 1);
    }

    void noTokenEndsAtTheLimit_data()
    {
        QTest::addColumn<bool>("withSignal");
        QTest::newRow("a platform window that asks for no token (older Qt)") << true;
        QTest::newRow("no platform window at all") << false;
    }

    void noTokenEndsAtTheLimit()
    {
        QFETCH(bool, withSignal);
        TokenSource source;
        QObject context;
        int ran = 0;
        new ActivationHandOver(withSignal ? &source : nullptr, &context, [&ran] { ++ran; }, 10ms);
        QTRY_COMPARE(ran, 1);
        Q_EMIT source.xdgActivationTokenCreated(QStringLiteral("late"));
        QCOMPARE(ran, 1);
    }

    // A window that goes first takes the wait with it: nothing runs for it.
    void aWindowThatWentEndsTheWait()
    {
        TokenSource source;
        int ran = 0;
        {
            QObject context;
            new ActivationHandOver(&source, &context, [&ran] { ++ran; }, 10ms);
        }
        Q_EMIT source.xdgActivationTokenCreated(QStringLiteral("token"));
        QTest::qWait(50);
        QCOMPARE(ran, 0);
    }
};

QTEST_MAIN(TestActivationHandOver)
#include "tst_activationhandover.moc"
