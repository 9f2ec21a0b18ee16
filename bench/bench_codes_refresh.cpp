// One tick of the codes screen in a 1280 x 720 window over 1,000 and 10,000 accounts, with the
// repaint it causes: when every shown slot's code is already cached (most ticks) and when every
// slot is new (the first tick of a time step). The cost should not grow with the account count.
#include "engine/clock.h"
#include "probe_support.h"
#include "screens/codes_screen.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <map>
#include <memory>

using namespace keywell;

namespace {

struct Screen {
    explicit Screen(int count) {
        // One box for every screen's vault, which writes to it and never reads it back.
        static test::ScopedMemorySecureBox box;
        vault = std::make_unique<Vault>();
        lock = std::make_unique<AppLock>();
        approvals = std::make_unique<Approvals>(SecureBox::instance(), preferences);
        test::await(vault->addAll(bench::sampleAccounts(count)));
        Clock::setCurrent(&clock);
        root.resize(1280, 720);
        screen = new CodesScreen(Services{vault.get(), lock.get(), approvals.get()}, &root);
        screen->resize(root.size());
        root.show();
        QCoreApplication::processEvents();
    }
    ~Screen() { Clock::setCurrent(nullptr); }

    ManualClock clock{1'700'000'000'000};
    test::MemoryPreferences preferences;
    std::unique_ptr<Vault> vault;
    std::unique_ptr<AppLock> lock;
    std::unique_ptr<Approvals> approvals;
    QWidget root;
    CodesScreen* screen;
};

// The screens built so far, by account count; emptied before the application object goes.
std::map<int, std::unique_ptr<Screen>>& screens() {
    static std::map<int, std::unique_ptr<Screen>> built;
    return built;
}

Screen& shared(int count) {
    std::unique_ptr<Screen>& screen = screens()[count];
    if (!screen)
        screen = std::make_unique<Screen>(count);
    return *screen;
}

// A tick and the paint it asks for.
void tick(Screen& s) {
    s.screen->refresh();
    QCoreApplication::processEvents();
}

void BM_RefreshAllCached(benchmark::State& state) {
    Screen& s = shared(int(state.range(0)));
    tick(s);
    for (auto _ : state) {
        // The next second of the same step.
        state.PauseTiming();
        s.clock.advanceSeconds(1);
        if (s.clock.nowMillis() / 1000 % 30 == 0)
            s.clock.advanceSeconds(1);
        state.ResumeTiming();
        tick(s);
    }
}
BENCHMARK(BM_RefreshAllCached)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(10000);

void BM_RefreshAllNew(benchmark::State& state) {
    Screen& s = shared(int(state.range(0)));
    for (auto _ : state) {
        // A new time step: every slot key is new.
        state.PauseTiming();
        s.clock.advanceSeconds(30);
        state.ResumeTiming();
        tick(s);
    }
}
BENCHMARK(BM_RefreshAllNew)->Unit(benchmark::kMicrosecond)->Arg(1000)->Arg(10000);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    screens().clear();
    std::printf("Goals: a cached tick under 1 ms, a tick with every slot new under 10 ms, the same "
                "for 1,000 and 10,000 accounts.\n");
    return 0;
}
