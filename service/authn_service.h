#pragma once

#include "service/authn_state.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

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
    QString stateFile;            // empty: nothing survives a restart
    const Clock* clock = nullptr; // null: Clock::current()
    qint64 tsWindowMillis = 120'000;
    qint64 tokenLifetimeMillis = 10 * 60'000;
    qint64 signInLifetimeMillis = 120'000;
};

// The sign-in approvals side of the maker web service: pairing tokens, paired devices and their
// Ed25519 keys, and the web sign-ins waiting for a device's answer. Every device request is
// verified against the device's registered key and must carry a "ts" near the service's time.
class AuthnService {
public:
    explicit AuthnService(AuthnConfig config);

    // Reads the state file, if any; false (with a reason) when it exists but cannot be used.
    bool loadState(QString* error);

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

    const AuthnState& state() const { return _state; }
    qint64 nowMillis() const;

private:
    struct DeviceRequest;
    // Reads and checks a signed device request: known device, valid signature over the fields
    // plus ts, ts within the window. On failure, reply holds the error to send.
    bool _verify(const QByteArray& body, const char* action, const QStringList& extraKeys,
                 DeviceRequest& request, ApiReply& reply) const;
    void _prune();
    void _persist();

    AuthnConfig _config;
    AuthnState _state;
};

// A plausible user name for the demo: 1 to 64 characters, no control characters.
bool isValidUsername(const QString& username);

} // namespace keywell::service
