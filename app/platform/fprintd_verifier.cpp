/*
 * Runs one fingerprint check against fprintd's manager and device objects on the given bus.
 * _enrolledDevice finds the default device and returns it only when the calling user has enrolled
 * fingers. verify claims that device, listens for VerifyStatus, starts the verification, and waits
 * on an FprintdCheck. The check is settled by the final status, by fprintd leaving the bus, by the
 * time limit or by cancel. Whatever settles it, verify stops the verification if it started, then
 * releases the device and clears _busy.
 */
#include "platform/fprintd_verifier.h"

#include "platform/fprintd_check.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QCoro/QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusServiceWatcher>
#include <QTimer>

namespace keywell {
namespace {

const QString service = QStringLiteral("net.reactivated.Fprint");
const QString managerPath = QStringLiteral("/net/reactivated/Fprint/Manager");
const QString managerInterface = QStringLiteral("net.reactivated.Fprint.Manager");
const QString deviceInterface = QStringLiteral("net.reactivated.Fprint.Device");

// An empty user name is fprintd's way of saying "the user of the calling process".
const QString currentUser;

// Builds a method call on the device interface at the given device object path.
QDBusMessage deviceCall(const QString& path, const QString& method, const QVariantList& args = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, deviceInterface, method);
    message.setArguments(args);
    return message;
}

} // namespace

FprintdVerifier::FprintdVerifier(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), _bus(std::move(bus)), _timeoutMs(timeoutMs) {}

// Returns none when the bus is down, the manager call fails, or the returned path is empty.
QCoro::Task<std::optional<QString>> FprintdVerifier::_enrolledDevice() {
    if (!_bus.isConnected())
        co_return std::nullopt;
    auto askDevice = _bus.asyncCall(QDBusMessage::createMethodCall(
        service, managerPath, managerInterface, QStringLiteral("GetDefaultDevice")));
    const QDBusMessage device = co_await askDevice;
    if (device.type() != QDBusMessage::ReplyMessage || device.arguments().isEmpty())
        co_return std::nullopt;
    const QString path = device.arguments().constFirst().value<QDBusObjectPath>().path();
    if (path.isEmpty())
        co_return std::nullopt;
    auto askFingers =
        _bus.asyncCall(deviceCall(path, QStringLiteral("ListEnrolledFingers"), {currentUser}));
    const QDBusMessage fingers = co_await askFingers;
    // fprintd answers an error (NoEnrolledPrints) rather than an empty list; both mean none.
    if (fingers.type() != QDBusMessage::ReplyMessage || fingers.arguments().isEmpty() ||
        fingers.arguments().constFirst().toStringList().isEmpty())
        co_return std::nullopt;
    co_return path;
}

QCoro::Task<bool> FprintdVerifier::available() {
    auto finding = _enrolledDevice();
    const std::optional<QString> device = co_await std::move(finding);
    co_return device.has_value();
}

QCoro::Task<bool> FprintdVerifier::verify() {
    // A second verify while one is in flight returns false without touching the device.
    if (_busy)
        co_return false;
    // This is set before the first co_await, so a call made during the device lookup is also
    // turned away.
    _busy = true;
    auto finding = _enrolledDevice();
    const std::optional<QString> device = co_await std::move(finding);
    if (!device) {
        _busy = false;
        co_return false;
    }
    auto claiming = _bus.asyncCall(deviceCall(*device, QStringLiteral("Claim"), {currentUser}));
    const QDBusMessage claimed = co_await claiming;
    // The device was never claimed here, so there is nothing to release.
    if (claimed.type() != QDBusMessage::ReplyMessage) {
        _busy = false;
        co_return false;
    }

    // From here the device is ours and is released on every way out.
    auto* check = new FprintdCheck(this);
    // _check is a QPointer, so cancel after the check is deleted finds null and does nothing.
    _check = check;
    // The subscription is made before VerifyStart, so a status sent early still reaches the check.
    _bus.connect(service, *device, deviceInterface, QStringLiteral("VerifyStatus"), check,
                 SLOT(status(QString, bool)));
    // The watcher and the timer live in this coroutine's frame and are destroyed when verify
    // returns; both settle the check as no match.
    QDBusServiceWatcher watcher(service, _bus, QDBusServiceWatcher::WatchForUnregistration);
    connect(&watcher, &QDBusServiceWatcher::serviceUnregistered, check,
            [check] { check->settle(false); });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, check, [check] { check->settle(false); });
    // With the default of 30'000, a finger not read within 30 seconds ends the check as no match.
    limit.start(_timeoutMs);

    auto starting =
        _bus.asyncCall(deviceCall(*device, QStringLiteral("VerifyStart"), {QStringLiteral("any")}));
    const QDBusMessage started = co_await starting;
    const bool running = started.type() == QDBusMessage::ReplyMessage;
    // If VerifyStart is refused, the wait is skipped, but the device is still released below.
    if (!running)
        check->settle(false);
    // The final status may already have come in while VerifyStart was answered.
    if (!check->settled()) {
        auto waiting = qCoro(check, &FprintdCheck::finished);
        co_await std::move(waiting);
    }
    // The result is read before the check is scheduled for deletion.
    const bool matched = check->matched();
    _bus.disconnect(service, *device, deviceInterface, QStringLiteral("VerifyStatus"), check,
                    SLOT(status(QString, bool)));
    // deleteLater is used because this code may resume from inside the check's own finished
    // emission.
    check->deleteLater();

    // VerifyStop is sent only when VerifyStart succeeded.
    if (running) {
        auto stopping = _bus.asyncCall(deviceCall(*device, QStringLiteral("VerifyStop")));
        co_await stopping;
    }
    // Every successful Claim ends in a Release, whatever the replies say.
    auto releasing = _bus.asyncCall(deviceCall(*device, QStringLiteral("Release")));
    co_await releasing;
    // _busy is cleared only after the release, so a new verify cannot claim the device too early.
    _busy = false;
    co_return matched;
}

void FprintdVerifier::cancel() {
    if (_check)
        _check->settle(false);
}

} // namespace keywell
