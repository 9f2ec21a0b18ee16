#pragma once

#include "service/authn_store.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {
class Clock;
}

namespace keywell::service {

// A JSON reply and its HTTP status.
struct ApiReply {
    int status = 200;
    nlohmann::ordered_json body;
};

struct AuthnConfig {
    QString stateFile;            // the state database; empty: nothing survives a restart
    const Clock* clock = nullptr; // null: Clock::current()
    qint64 tsWindowMillis = 120'000;
    qint64 tokenLifetimeMillis = 10 * 60'000;
    qint64 signInLifetimeMillis = 120'000;
};

// The sign-in approvals side of the maker web service: pairing tokens, paired devices and their
// Ed25519 keys, and the web sign-ins waiting for a device's answer. Every device request is
// verified against the device's registered key and must carry a "ts" near the service's time.
// The state lives in an AuthnStore; a reply that read or changed it may go out only once the
// store has committed (whenStored), and is replaced by a 503 when the commit fails. When the
// store cannot be used, the actions answer 503 and change nothing.
class AuthnService {
public:
    explicit AuthnService(AuthnConfig config);
    ~AuthnService();

    // Opens the state (in memory without a state file); false (with a reason) when the file
    // exists but cannot be used. note, when given, tells of a JSON state file taken over.
    bool loadState(QString* error, QString* note = nullptr);

    // The four device actions under "/api/v1/authn/"; body is the raw request body.
    ApiReply pair(const QByteArray& body);
    ApiReply pending(const QByteArray& body);
    ApiReply respond(const QByteArray& body);
    ApiReply unpair(const QByteArray& body);

    // The demo site's side. A single-use pairing token for username.
    ApiReply createPairingToken(const QString& username);
    // A pending sign-in for a paired user: its id, the number the page shows, the choices.
    ApiReply startSignIn(const QString& username, const QString& agent, const QString& ip);
    // Where a sign-in stands: "pending", "approved", "denied" or "expired".
    ApiReply signInStatus(const QString& challengeId);

    // The state; null until loadState succeeded (the in-memory one is open from the start).
    AuthnStore* store() const { return _store.get(); }
    // See AuthnStore::whenStored; false also when no state is open.
    bool whenStored(std::function<void(bool stored)> done);
    // Commits waiting changes now (see AuthnStore::commit); true when nothing waits.
    bool commit();
    qint64 nowMillis() const;

    // The reply that stands in for one whose change could not be stored.
    static ApiReply unstored();

private:
    struct DeviceRequest;
    // Reads and checks a signed device request: known device, valid signature over the fields
    // plus ts, ts within the window. On failure, reply holds the error to send.
    bool _verify(const QByteArray& body, const char* action, const QStringList& extraKeys,
                 DeviceRequest& request, ApiReply& reply) const;
    // Deletes what ran out, at most once a minute, with the change being made.
    void _prune();

    AuthnConfig _config;
    std::unique_ptr<AuthnStore> _store;
    std::optional<qint64> _prunedAtMillis;
};

// A plausible user name for the demo: 1 to 64 characters, no control characters.
bool isValidUsername(const QString& username);

} // namespace keywell::service
