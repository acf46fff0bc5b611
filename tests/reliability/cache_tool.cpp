// Saves catalogues into the cache from a process of its own, so a test can
// take away its rights, its disk room or its life.
//
//   cache_tool [--fsize-limit BYTES] [--as-nobody] save COUNT SEED   prints "saved" or "failed"
//   cache_tool loop COUNT_A COUNT_B    saves catalogue(A, 1) and (B, 2) in turn until killed;
//                                      prints "saved" once the first is on disk
#include "Catalogues.h"
#include "core/Cache.h"

#include <QCoreApplication>
#include <QTextStream>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

using namespace Qt::StringLiterals;
using namespace velkarin;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QTextStream out(stdout);

    while (!args.isEmpty() && args.first().startsWith(u"--"_s)) {
        const QString option = args.takeFirst();
        if (option == u"--fsize-limit"_s && !args.isEmpty()) {
            // Writes past the limit fail with EFBIG, as on a full disk; the
            // signal that would also come is ignored so the write just fails.
            std::signal(SIGXFSZ, SIG_IGN);
            const rlim_t limit = args.takeFirst().toULongLong();
            const rlimit r{limit, limit};
            if (setrlimit(RLIMIT_FSIZE, &r) != 0)
                return 3;
        } else if (option == u"--as-nobody"_s) {
            // Root writes through any permission bits: become an ordinary user.
            if (getuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
                return 3;
        } else {
            return 2;
        }
    }

    if (args.size() == 3 && args[0] == u"save"_s) {
        const bool ok = Cache::save(test::catalogue(args[1].toInt(), args[2].toInt())) == Cache::SaveOutcome::Saved;
        out << (ok ? "saved" : "failed") << Qt::endl;
        return 0;
    }
    if (args.size() == 3 && args[0] == u"loop"_s) {
        const Items a = test::catalogue(args[1].toInt(), 1);
        const Items b = test::catalogue(args[2].toInt(), 2);
        if (Cache::save(a) != Cache::SaveOutcome::Saved)
            return 1;
        out << "saved" << Qt::endl;
        for (bool second = true;; second = !second)
            static_cast<void>(Cache::save(second ? b : a));
    }
    return 2;
}
