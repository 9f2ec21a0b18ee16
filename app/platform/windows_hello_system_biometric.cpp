// The system biometric verifier on Windows: Windows Hello, whose calls block until the user
// answers, so they run on a worker thread and are awaited.
#include "platform/system_biometric.h"
#include "platform/windows_hello.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent>

namespace keywell {

QCoro::Task<bool> systemBiometricAvailable() {
    auto asking = QtConcurrent::run([] { return windows_hello::available(); });
    co_return co_await asking;
}

QCoro::Task<bool> systemBiometricVerify(QString reason) {
    // The user asked from the app's window, which is in front now: the prompt belongs to it.
    const HWND owner = GetForegroundWindow();
    auto asking = QtConcurrent::run([owner, reason] {
        return windows_hello::verify(owner, reinterpret_cast<const wchar_t*>(reason.utf16()));
    });
    co_return co_await asking;
}

// Windows owns its prompt, with its own cancel button.
void cancelSystemBiometric() {}

} // namespace keywell
