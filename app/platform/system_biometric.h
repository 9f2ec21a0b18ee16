#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace keywell {

// The system's biometric verifier: fprintd on Linux, Windows Hello on Windows. Both answer
// false on any error: a missing service, no reader or no enrolled finger is "not available".
QCoro::Task<bool> systemBiometricAvailable();
// One verification; true only for a match. `reason` is what the user is asked for (Windows
// shows it in its own prompt; on Linux the app shows it while the reader waits).
QCoro::Task<bool> systemBiometricVerify(QString reason);
// Ends a verification in flight with false (the user went on with the PIN).
void cancelSystemBiometric();

} // namespace keywell
