// Fills the app's data folder (KEYWELL_DATA_DIR) with COUNT accounts and, when given, a PIN, as
// the app itself would store them. For benchmarks and screenshots.
// Usage: seed_data COUNT [PIN]
#include "engine/base32.h"
#include "engine/new_id.h"
#include "store/app_lock.h"
#include "store/vault.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstdio>
#include <exception>

using namespace keywell;

namespace {

const char* const issuers[] = {"GitHub", "Google", "Microsoft", "Dropbox", "Amazon",
                               "Proton", "Slack",  "Discord",   "Bank",    "Cloudflare"};

QCoro::Task<int> seed(int count, QString pin) {
    Vault vault;
    auto loading = vault.load();
    co_await loading;
    QList<OtpAccount> accounts;
    for (int i = 0; i < count; ++i) {
        OtpAccount account;
        account.id = newId() + QString::number(i);
        account.issuer = QString::fromLatin1(issuers[i % std::size(issuers)]);
        account.label = QStringLiteral("user%1@example.com").arg(i);
        // Distinct 20-byte secrets, so every account is its own account.
        account.secret = base32Encode(
            QStringLiteral("seed-secret-%1").arg(i, 8, 10, QLatin1Char('0')).toLatin1());
        accounts.append(account);
    }
    auto adding = vault.addAll(accounts);
    const auto [added, present] = co_await adding;
    if (!pin.isEmpty()) {
        AppLock lock;
        auto loadingLock = lock.load();
        co_await loadingLock;
        auto setting = lock.setPin(pin);
        co_await setting;
    }
    std::printf("%d accounts added (%d already there)%s\n", added, present,
                pin.isEmpty() ? "" : ", PIN set");
    co_return 0;
}

// QCoro::waitFor never returns when its task throws (a write that failed on a full disk): the
// failure is caught here and becomes the exit status.
QCoro::Task<int> seedOrFail(int count, QString pin) {
    try {
        auto seeding = seed(count, std::move(pin));
        const int status = co_await seeding;
        co_return status;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed_data: %s\n", error.what());
    }
    co_return 1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: seed_data COUNT [PIN]\n");
        return 2;
    }
    const int count = QString::fromLocal8Bit(argv[1]).toInt();
    const QString pin = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    return QCoro::waitFor(seedOrFail(count, pin));
}
