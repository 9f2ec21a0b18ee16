// A start-up that fails, for the host process tests: linked into a copy of the app library in
// place of the real start-up. KEYWELL_TEST_FAIL=later fails after the event loop has started;
// otherwise it fails before the entry point returns.
#include "main.h"

#include <QCoroTimer>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <stdexcept>

namespace keywell {

QCoro::Task<AuthApp*> main(QWidget*, std::function<void()>, QStringList) {
    if (qEnvironmentVariable("KEYWELL_TEST_FAIL") == QStringLiteral("later")) {
        auto waiting = QCoro::sleepFor(std::chrono::milliseconds(50));
        co_await waiting;
    }
    throw std::runtime_error("start-up failed");
}

} // namespace keywell
