#pragma once

#include "engine/now_seconds.h"
#include "store/pairing.h"
#include "store/sign_in_request.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

class Preferences;
class SecureBox;

// The device's pairings with the sign-in service, the pending sign-ins they bring, the answers to
// them, and the clock offset every exchange teaches. One shared instance; notifies on change.
class Approvals final : public QObject, public ClockOffsetSource {
    Q_OBJECT

public:
    Approvals(SecureBox& box, Preferences& preferences, QObject* parent = nullptr);
    ~Approvals() override;

    const QList<Pairing>& pairings() const { return _pairings; }
    // What the last finished poll collected, in pairing order, then the service's order.
    const QList<SignInRequest>& requests() const { return _requests; }
    std::optional<qint64> clockOffset() const override { return _clockOffset; }
    // "This computer is no longer paired with <username>." after the service stopped knowing the
    // pairing's device; empty otherwise. The pairing stays stored and polled.
    QString lostNotice(const Pairing& pairing) const;
    bool isPolling() const { return !_timer.isNull(); }
    // Whether the last finished poll got no reply for some pairing (no connection, a time-out, a
    // reply that is not JSON), so sign-ins there cannot be seen; false again after a poll that
    // every service answered.
    bool serviceUnreachable() const { return _unreachable; }
    // Time between polls; 3 seconds unless a test shortens it.
    void setPollInterval(std::chrono::milliseconds interval) { _pollInterval = interval; }

    // Reads the pairings and the clock offset, then notifies. A stored list that cannot be read
    // leaves no pairings and stays untouched until the next pairing rewrites it.
    QCoro::Task<void> load();
    // Polls at once and then every interval, if paired and not already polling.
    void start();
    void stop();
    // One poll over all pairings.
    QCoro::Task<void> refresh();
    // None on success, else the English failure message.
    QCoro::Task<std::optional<QString>> pair(QString link, QString name);
    // The English outcome message.
    QCoro::Task<QString> respond(SignInRequest request, bool approve, std::optional<qint64> pick);
    // Unpairs at the service (best effort) and removes every pairing with the same device.
    QCoro::Task<void> forget(Pairing pairing);
    // Removes every pairing and request on this device.
    QCoro::Task<void> wipe();
    // Push hook: pending sign-ins are found by polling alone, so this changes nothing.
    QCoro::Task<void> setupPush();

signals:
    void changed();
    // A new pairing was stored (the app shows the "Approve" tab then).
    void paired(const keywell::Pairing& pairing);

private:
    using Json = nlohmann::ordered_json;

    qint64 _ts() const;
    std::optional<Json> _signed(const Pairing& pairing, const QString& action,
                                const QStringList& extras) const;
    QCoro::Task<std::optional<Json>> _post(QString server, QString action, Json body);
    void _noteClock(const QByteArray& dateHeader);
    QCoro::Task<bool> _save();
    // The requests of one "pending" reply that are well formed and not answered yet.
    QList<SignInRequest> _readRequests(const Pairing& pairing, const Json& reply) const;
    // One element of "requests"; none when it is malformed or already answered.
    std::optional<SignInRequest> _readRequest(const Pairing& pairing, const Json& element,
                                              qint64 now) const;

    SecureBox& _box;
    Preferences& _preferences;
    QList<Pairing> _pairings;
    QList<SignInRequest> _requests;
    QHash<QString, QString> _answered; // challenge -> outcome, for this run
    QHash<QString, QString> _lost;     // device -> notice after a 401
    std::optional<qint64> _clockOffset;
    bool _unreachable = false;
    QPointer<QTimer> _timer;
    std::chrono::milliseconds _pollInterval{3000};
    // Counts wipes and forgets; a poll that started before one drops its answers.
    quint64 _generation = 0;
};

} // namespace keywell
