#pragma once

#include "store/pin_result.h"
#include "store/serial_gate.h"

#include <QByteArray>
#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace keywell {

class SecureBox;

// The settings to change in one saveSettings call; a member left empty keeps its current value:
// lock.saveSettings({.hideCodes = true}).
struct LockSettingsChange {
    std::optional<int> autoLockSeconds = std::nullopt;
    std::optional<bool> biometric = std::nullopt;
    std::optional<bool> eraseAfter10 = std::nullopt;
    std::optional<bool> hideCodes = std::nullopt;
};

// Guards the app with a six-digit PIN: the salted PBKDF2 record, the back-off after wrong PINs,
// the optional erase at the tenth, the automatic lock after time away and biometric unlock. All
// state lives in the secure box; time comes from Clock::current().
class AppLock : public QObject {
    Q_OBJECT

public:
    static inline const QString pinKey = QStringLiteral("lock.pin");
    static inline const QString settingsKey = QStringLiteral("lock.settings");
    static inline const QString failedKey = QStringLiteral("lock.failed");
    static inline const QString untilKey = QStringLiteral("lock.until");
    static constexpr int pinIterations = 60000;

    // The biometric verifier, replaceable (tests set them). Both answer false on any error of
    // the verifier; on systems without one they answer "not available" and false.
    static std::function<QCoro::Task<bool>()> biometricAvailable;
    static std::function<QCoro::Task<bool>(QString reason)> biometricAuth;
    // Ends a verification in flight with false (the user went on with the PIN); may be empty.
    static std::function<void()> biometricCancel;

    // Takes the shared SecureBox::instance().
    explicit AppLock(QObject* parent = nullptr);

    bool hasPin() const { return _hasPin; }
    bool biometric() const { return _biometric; }
    bool eraseAfter10() const { return _eraseAfter10; }
    bool hideCodes() const { return _hideCodes; }
    int autoLockSeconds() const { return _autoLockSeconds; }
    bool locked() const { return _locked; }
    int failedCount() const { return _failedCount; }
    const std::optional<QDateTime>& blockedUntil() const { return _blockedUntil; }

    QCoro::Task<void> load();
    // onWipe, when given, is awaited before the secure store is erased. Checks run one at a
    // time in the order of the calls, so overlapping calls cannot get round the back-off.
    QCoro::Task<PinResult> tryPin(QString pin, std::function<QCoro::Task<void>()> onWipe = {});
    QCoro::Task<void> setPin(QString pin);
    QCoro::Task<void> saveSettings(LockSettingsChange change);
    // Whole seconds left of the back-off, 0 when none is running; never more than the longest
    // back-off, and counted on the elapsed clock, so setting the wall clock neither ends nor
    // lengthens it.
    int secondsBlocked() const;
    void lockNow();
    void paused();
    void resumed();
    QCoro::Task<bool> unlockWithBiometric(QString reason);

    // The back-off in seconds after the n-th wrong PIN in a row, 0 for none.
    static int backoffSeconds(int n);

signals:
    void changed();

private:
    QCoro::Task<bool> _check(QString pin);
    static QCoro::Task<QByteArray> _hash(QString pin, QByteArray salt, int iterations);
    // Sets and stores the count of wrong PINs and a back-off of blockSeconds from now (0: none).
    QCoro::Task<void> _setFailed(int count, int blockSeconds);
    void _readSettings(const std::optional<QString>& stored);

    SecureBox& _box;
    bool _hasPin = false;
    bool _biometric = false;
    bool _eraseAfter10 = false;
    bool _hideCodes = false;
    int _autoLockSeconds = 30;
    bool _locked = true;
    int _failedCount = 0;
    // The end of the back-off: on the wall clock as stored, and on the elapsed clock as counted.
    std::optional<QDateTime> _blockedUntil;
    std::optional<qint64> _blockEndsElapsed;
    // What storage holds of the count and the block end, once known (load, or a write that
    // went through), so that a right PIN with nothing to clear writes nothing.
    std::optional<int> _storedFailedCount;
    std::optional<bool> _untilStored;
    std::optional<qint64> _pausedAtMillis;
    SerialGate _pinChecks{this};
};

} // namespace keywell
