// One refresh pass of the codes screen over 1,000 accounts: when every slot's code is already
// cached (most ticks) and when every slot is new (the first tick of a time step).
#include "engine/clock.h"
#include "screens/codes_screen.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QApplication>
#include <benchmark/benchmark.h>

using namespace keywell;

namespace {

struct Screen {
    Screen() {
        SecureBox::setInstance(std::make_unique<test::MemorySecureBox>());
        vault = std::make_unique<Vault>();
        lock = std::make_unique<AppLock>();
        approvals = std::make_unique<Approvals>(SecureBox::instance(), preferences);
        QList<OtpAccount> accounts;
        for (int i = 0; i < 1000; ++i) {
            OtpAccount account;
            account.id = QString::number(i);
            account.issuer = QStringLiteral("Service %1").arg(i);
            account.label = QStringLiteral("user%1@example.com").arg(i);
            account.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
            accounts.append(account);
        }
        test::await(vault->addAll(accounts));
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

Screen& shared() {
    static Screen screen;
    return screen;
}

void BM_RefreshAllCached(benchmark::State& state) {
    Screen& s = shared();
    s.screen->refresh();
    for (auto _ : state)
        s.screen->refresh();
}
BENCHMARK(BM_RefreshAllCached)->Unit(benchmark::kMicrosecond);

void BM_RefreshAllNew(benchmark::State& state) {
    Screen& s = shared();
    for (auto _ : state) {
        // A new time step: every slot key is new.
        state.PauseTiming();
        s.clock.advanceSeconds(30);
        state.ResumeTiming();
        s.screen->refresh();
    }
}
BENCHMARK(BM_RefreshAllNew)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("Goals: a cached pass under 1 ms, a pass with every slot new under 10 ms.\n");
    return 0;
}
