#pragma once

#include <QCoro/QCoroTask>
#include <QDBusConnection>
#include <QObject>
#include <QPointer>
#include <optional>

namespace keywell {

class FprintdCheck;

// Fingerprint verification through fprintd on the system D-Bus. A check claims the default
// device, runs one verification of any enrolled finger, and stops and releases the device in
// every outcome: match, no match, time-out, cancel, or fprintd going away mid-check.
class FprintdVerifier : public QObject {
    Q_OBJECT
public:
    explicit FprintdVerifier(QDBusConnection bus, int timeoutMs = 30'000,
                             QObject* parent = nullptr);

    // True when fprintd has a device and the user has enrolled at least one finger.
    QCoro::Task<bool> available();
    // True only for a match; false for anything else, also when a check already runs.
    QCoro::Task<bool> verify();
    // Ends the check in flight with false.
    void cancel();

private:
    QCoro::Task<std::optional<QString>> _enrolledDevice();

    QDBusConnection _bus;
    int _timeoutMs;
    QPointer<FprintdCheck> _check;
    bool _busy = false;
};

} // namespace keywell
