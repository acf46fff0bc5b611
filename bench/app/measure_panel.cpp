// Hot-key action to panel painted, with a 2,600-item catalogue in the cache,
// in the real X session (run under scripts/headless-session). Each round runs
// the toggle the hot key runs and waits until the result list has painted.
// Prints the median and the 90th percentile; no pass/fail.
#include "AppDelegate.h"
#include "Cache.h"
#include "MeasureCatalogue.h"
#include "Keychain.h"
#include "SearchPanel.h"
#include "SearchView.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QListView>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace velkarin;
using namespace Qt::StringLiterals;

namespace {

class PaintWatch : public QObject
{
public:
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    qputenv("VELKARIN_HOTKEY_BACKEND", "none");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    Cache::save(bench::measureCatalogue());

    // An API that refuses connections: launch's refresh fails at once and changes nothing.
    AppDelegate controller(GitHubEndpoints(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s));
    Keychain::set(u"measure-token"_s);
    controller.launch();
    controller.showPanel(); // the first show builds the panel
    controller.hidePanel();
    QTest::qWait(200);

    std::vector<double> ms;
    PaintWatch watch;
    for (int round = 0; round < 40; ++round) {
        QListView *list = controller.panel()->findChild<QListView *>();
        list->viewport()->installEventFilter(&watch);
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        controller.togglePanel();
        while (!watch.painted || !controller.panel()->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        controller.togglePanel();
        QTest::qWait(60);
    }
    std::sort(ms.begin(), ms.end());
    // The two reads every show makes, on their own.
    std::vector<double> keyring, cacheLoad;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        (void)Keychain::has();
        keyring.push_back(t.nsecsElapsed() / 1e6);
        t.restart();
        (void)Cache::load();
        cacheLoad.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(keyring.begin(), keyring.end());
    std::sort(cacheLoad.begin(), cacheLoad.end());
    std::printf("of which: keyring read median %.2f ms, cache load median %.2f ms\n", keyring[10], cacheLoad[10]);
    std::printf("hot-key action to panel painted, 2,600 cached items, %zu rounds: median %.2f ms, p90 %.2f ms, min %.2f ms\n",
                ms.size(), ms[ms.size() / 2], ms[ms.size() * 9 / 10], ms.front());
    Keychain::clear();
    return 0;
}
