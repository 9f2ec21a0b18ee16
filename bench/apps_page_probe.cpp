// The apps page and the idle codes screen, measured inside the real interface (the root, the
// home shell and the page as the app builds them, over in-memory storage):
//   idle     timer events and CPU time while the unlocked codes screen sits still for IDLE
//            seconds, with the receivers of the timer events, so a timer that runs in vain shows
//   open     the apps page, with the reference registry's apps, from the request to the first
//            painted frame that shows the apps: the first opening, and the median of RUNS more
//   memory   resident set on the settled codes screen and with the apps page open
// Usage: apps_page_probe REGISTRY.json [ACCOUNTS] [IDLE_SECONDS] [RUNS]
// Runs on the current Qt platform (the script runs it under Xvfb).
#include "auth_app.h"
#include "family/core/registry.h"
#include "family/core/registry_document.h"
#include "family/views/apps_page.h"
#include "family/views/section_header.h"
#include "home_shell.h"
#include "probe_support.h"
#include "support/await.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <sys/resource.h>
#include <vector>

using namespace keywell;

namespace {

double residentMegabytes() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Runs the event loop, sleeping while there is nothing to do, for the given time.
void runEventsFor(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the timer events of the main thread by receiver.
class TimerCounter final : public QObject {
public:
    QMap<QString, int> counts;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) {
            // The receiver and its owners up to the first one with a name.
            QString name;
            for (QObject* object = watched; object != nullptr; object = object->parent()) {
                if (!name.isEmpty())
                    name += QStringLiteral(" in ");
                name += QString::fromLatin1(object->metaObject()->className());
                if (!object->objectName().isEmpty()) {
                    name += QLatin1Char(' ') + object->objectName();
                    break;
                }
            }
            if (const auto* timer = qobject_cast<QTimer*>(watched))
                name += QStringLiteral(" (%1 ms%2, at %3)")
                            .arg(timer->interval())
                            .arg(timer->isSingleShot() ? QStringLiteral(" once") : QString())
                            .arg(quintptr(timer), 0, 16);
            ++counts[name];
        }
        return false;
    }
};

// Opens the apps page over the shell and returns the milliseconds until the first frame that
// shows its list of apps (a section header painted) is finished; the page is left open.
double openAppsPage(HomeShell* shell, QPointer<OlvaAppsPage>& page) {
    struct PaintWatch final : QObject {
        bool painted = false;
        bool eventFilter(QObject* watched, QEvent* event) override {
            if (event->type() == QEvent::Paint && qobject_cast<OlvaSectionHeader*>(watched))
                painted = true;
            return false;
        }
    } watch;
    qApp->installEventFilter(&watch);
    QElapsedTimer timer;
    timer.start();
    page = new OlvaAppsPage(shell);
    auto showing = page->exec();
    // The paint event is filtered before it is handled: one more pass finishes the frame.
    while (!watch.painted)
        QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    qApp->removeEventFilter(&watch);
    return elapsed;
}

void closeAppsPage(QPointer<OlvaAppsPage>& page) {
    if (page)
        page->close();
    runEventsFor(100);
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: apps_page_probe REGISTRY.json [ACCOUNTS] [IDLE_SECONDS] "
                             "[RUNS]\n");
        return 2;
    }
    const int accounts = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const int idleSeconds = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 20;
    const int runs = argc > 4 ? QString::fromLocal8Bit(argv[4]).toInt() : 15;
    QFile registryFile(QString::fromLocal8Bit(argv[1]));
    if (!registryFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "apps_page_probe: cannot read %s\n", argv[1]);
        return 2;
    }
    const OlvaRegistryReading registry = readOlvaRegistry(registryFile.readAll());
    if (!registry.apps) {
        std::fprintf(stderr, "apps_page_probe: %s\n", qPrintable(registry.refusal));
        return 2;
    }

    Services services =
        bench::memoryServices(bench::sampleAccounts(accounts), QStringLiteral("123456"));
    setOlvaApps(*registry.apps);

    QWidget window;
    window.setWindowTitle(QStringLiteral("TAVERO Authenticator"));
    window.resize(1280, 720);
    auto* root = new AuthApp(services, &window);
    root->resize(window.size());
    window.show();
    test::await(services.lock->tryPin(QStringLiteral("123456")));
    // The codes screen settles: first frame, the start after it, the update check's exchange.
    runEventsFor(3000);
    auto* shell = window.findChild<HomeShell*>();
    if (shell == nullptr) {
        std::fprintf(stderr, "apps_page_probe: the home shell did not open\n");
        return 1;
    }

    malloc_trim(0);
    const double codesMemory = residentMegabytes();
    TimerCounter counter;
    application.installEventFilter(&counter);
    const double cpuBefore = cpuSeconds();
    runEventsFor(idleSeconds * 1000);
    const double idleCpu = cpuSeconds() - cpuBefore;
    application.removeEventFilter(&counter);
    std::printf("codes screen, %d accounts: %.1f MB resident; idle %d s: %.3f %% of one core\n",
                accounts, codesMemory, idleSeconds, 100.0 * idleCpu / idleSeconds);
    int timerEvents = 0;
    for (auto it = counter.counts.cbegin(); it != counter.counts.cend(); ++it) {
        std::printf("  timer events: %5d  %s\n", it.value(), qPrintable(it.key()));
        timerEvents += it.value();
    }
    std::printf("  timer events in all: %d (%.1f a second)\n", timerEvents,
                double(timerEvents) / idleSeconds);

    QPointer<OlvaAppsPage> page;
    const double first = openAppsPage(shell, page);
    runEventsFor(1000);
    malloc_trim(0);
    const double pageMemory = residentMegabytes();
    closeAppsPage(page);
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        times.push_back(openAppsPage(shell, page));
        closeAppsPage(page);
    }
    std::sort(times.begin(), times.end());
    std::printf("apps page, %lld apps: first opening %.1f ms, then median %.1f ms (%d runs)\n",
                static_cast<long long>(olvaApps().size()), first,
                times.empty() ? 0.0 : times[times.size() / 2], runs);
    std::printf("apps page open: %.1f MB resident, %+.1f MB against the codes screen\n", pageMemory,
                pageMemory - codesMemory);
    return 0;
}
