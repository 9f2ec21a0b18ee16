// Backup restore on any text with a fixed password: never crashes, fails only with an exception,
// and whatever it opens survives the accounts' stored form.
#include "store/backup.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <cstddef>
#include <cstdint>

namespace {

using namespace keywell;

// Catches inside the task: QCoro::waitFor would never return for a task that throws.
QCoro::Task<bool> restoreQuietly(QString text) {
    try {
        auto opening = Backup::restore(text, QStringLiteral("fuzz password"));
        const QList<OtpAccount> accounts = co_await opening;
        for (const OtpAccount& account : accounts) {
            if (OtpAccount::fromJson(account.toJson()).toJson() != account.toJson())
                __builtin_trap();
        }
        co_return true;
    } catch (const std::exception&) {
    }
    co_return false;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    // Key derivation runs on the thread pool and is awaited on an event loop.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QCoro::waitFor(restoreQuietly(text));
    return 0;
}
