// Hot-key action to panel painted, with a 2,600-item catalogue in the cache,
// in the real X session (run under scripts/headless-session). Each round runs
// the toggle the hot key runs and waits until the result list has painted.
// Prints the median and the 90th percentile; no pass/fail.
#include "app/AppDelegate.h"
#include "core/Cache.h"
#include "github/Keychain.h"
#include "MeasureCatalogue.h"
#include "ui/SearchPanel.h"
#include "ui/SearchView.h"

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
    QElapsedTimer *timer = nullptr;
    double exposedAt = 0; // ms after the action at which the window system exposed the window
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        if (event->type() == QEvent::Expose && timer && exposedAt == 0)
            exposedAt = timer->nsecsElapsed() / 1e6;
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
    if (Cache::save(bench::measureCatalogue()) != Cache::SaveOutcome::Saved)
        return 1; // save() said why

    // An API that refuses connections: launch's refresh fails at once and changes nothing.
    AppDelegate controller(GitHubEndpoints(u"http://127.0.0.1:9"_s, u"http://127.0.0.1:9"_s));
    if (Keychain::set(u"measure-token"_s) != Keychain::StoreOutcome::Stored) {
        std::fputs("no working Secret Service: run under scripts/headless-session\n", stderr);
        return 1;
    }
    controller.launch();
    controller.showPanel(); // the first show builds the panel
    controller.hidePanel();
    QTest::qWait(200);

    std::vector<double> ms, call, painted, exposed;
    PaintWatch watch;
    QListView *list = controller.panel()->findChild<QListView *>();
    list->viewport()->installEventFilter(&watch);
    controller.panel()->windowHandle()->installEventFilter(&watch);
    for (int round = 0; round < 40; ++round) {
        watch.painted = false;
        QElapsedTimer timer;
        watch.timer = &timer;
        watch.exposedAt = 0;
        timer.start();
        controller.togglePanel();
        call.push_back(timer.nsecsElapsed() / 1e6);
        while (!watch.painted)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        painted.push_back(timer.nsecsElapsed() / 1e6);
        while (!controller.panel()->windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        ms.push_back(timer.nsecsElapsed() / 1e6);
        exposed.push_back(watch.exposedAt);
        watch.timer = nullptr;
        controller.togglePanel();
        QTest::qWait(60);
    }

    // The floor: a bare window of the same size, kind and translucency, with
    // nothing in it but an empty list, shown the same way. What it takes is
    // the window system's (the window manager's map handling, the expose).
    auto *bareList = new QListView;
    SearchPanel bare(bareList);
    bareList->resize(controller.panel()->size());
    bare.resize(controller.panel()->size());
    bareList->viewport()->installEventFilter(&watch);
    bare.show();
    (void)QTest::qWaitForWindowExposed(&bare);
    bare.hide();
    QTest::qWait(200);
    std::vector<double> floor;
    for (int round = 0; round < 40; ++round) {
        watch.painted = false;
        QElapsedTimer timer;
        timer.start();
        bare.present();
        while (!watch.painted || !bare.windowHandle()->isExposed())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        floor.push_back(timer.nsecsElapsed() / 1e6);
        bare.hide();
        QTest::qWait(60);
    }

    for (auto *v : {&ms, &call, &painted, &exposed, &floor})
        std::sort(v->begin(), v->end());
    const auto median = [](const std::vector<double> &v) { return v[v.size() / 2]; };
    const auto p90 = [](const std::vector<double> &v) { return v[v.size() * 9 / 10]; };
    std::printf("of which: the show call returns at %.2f ms, the window is exposed at %.2f ms, the list painted at %.2f ms"
                " (medians)\n",
                median(call), median(exposed), median(painted));
    std::printf("a bare window of the same kind, shown the same way: median %.2f ms, p90 %.2f ms\n", median(floor),
                p90(floor));
    std::printf("hot-key action to panel painted, 2,600 cached items, %zu rounds: median %.2f ms, p90 %.2f ms, min %.2f ms\n",
                ms.size(), median(ms), p90(ms), ms.front());
    static_cast<void>(Keychain::clear());
    return 0;
}
