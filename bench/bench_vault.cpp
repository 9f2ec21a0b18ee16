// Load and save of a vault of 1,000 accounts (goal: a save under 5 ms). VaultSave and VaultLoad
// use the in-memory box, so they measure the vault's own work (building and parsing the stored
// JSON, the bookkeeping around the write); VaultSaveToDisk adds the real box in a temporary
// folder: sealing with AES-256-GCM and the durable file replacement.
#include "platform/keystore_box.h"
#include "store/vault.h"
#include "support/memory_secure_box.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

using namespace keywell;

constexpr int kAccounts = 1000;

QList<OtpAccount> manyAccounts() {
    QList<OtpAccount> accounts;
    for (int i = 0; i < kAccounts; ++i) {
        OtpAccount account;
        account.id = QStringLiteral("lq3k9x2m%1").arg(i, 4, 36, QLatin1Char('0'));
        account.issuer = QStringLiteral("Issuer número %1").arg(i);
        account.label = QStringLiteral("user%1@example.com").arg(i);
        account.secret = QStringLiteral("JBSWY3DPEHPK3PXPJBSWY3DPEHPK3PXP");
        account.type = i % 5 == 0 ? QStringLiteral("hotp") : QStringLiteral("totp");
        account.counter = i;
        accounts.append(account);
    }
    return accounts;
}

// One changing operation (next code of the first account): the whole list encoded and written.
void VaultSave(benchmark::State& state) {
    const test::ScopedMemorySecureBox box;
    Vault vault;
    QCoro::waitFor(vault.addAll(manyAccounts()));
    const OtpAccount first = vault.accounts().front();
    for (auto _ : state)
        QCoro::waitFor(vault.nextCounter(first));
    state.SetLabel("1,000 accounts");
}
BENCHMARK(VaultSave)->Unit(benchmark::kMillisecond);

void VaultSaveToDisk(benchmark::State& state) {
    QTemporaryDir folder;
    const ScopedInstance<KeystoreBox> box(folder.path());
    Vault vault;
    QCoro::waitFor(vault.addAll(manyAccounts()));
    const OtpAccount first = vault.accounts().front();
    for (auto _ : state)
        QCoro::waitFor(vault.nextCounter(first));
    state.SetLabel("1,000 accounts");
}
BENCHMARK(VaultSaveToDisk)->Unit(benchmark::kMillisecond);

void VaultLoad(benchmark::State& state) {
    const test::ScopedMemorySecureBox box;
    box->values.insert(Vault::storageKey, Vault::encode(manyAccounts()));
    Vault vault;
    for (auto _ : state) {
        QCoro::waitFor(vault.load());
        benchmark::DoNotOptimize(vault.accounts().size());
    }
    state.SetLabel("1,000 accounts");
}
BENCHMARK(VaultLoad)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
