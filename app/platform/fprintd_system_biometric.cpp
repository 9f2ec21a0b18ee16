// The system biometric verifier on Linux and other systems with fprintd.
#include "platform/fprintd_verifier.h"
#include "platform/system_biometric.h"

#include <QCoreApplication>

namespace keywell {
namespace {

FprintdVerifier& verifier() {
    // Made on first use, so that QDBusConnection reads the bus address of this run; owned by
    // the application object so it goes before the bus connection does.
    static QPointer<FprintdVerifier> instance;
    if (!instance)
        instance =
            new FprintdVerifier(QDBusConnection::systemBus(), 30'000, QCoreApplication::instance());
    return *instance;
}

} // namespace

QCoro::Task<bool> systemBiometricAvailable() {
    auto asking = verifier().available();
    co_return co_await std::move(asking);
}

QCoro::Task<bool> systemBiometricVerify(QString) {
    auto asking = verifier().verify();
    co_return co_await std::move(asking);
}

void cancelSystemBiometric() {
    verifier().cancel();
}

} // namespace keywell
