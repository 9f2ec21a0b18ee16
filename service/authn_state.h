#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell::service {

// A single-use pairing code handed to a signed-in user.
struct PairingToken {
    QString username;
    qint64 expiresAtMillis = 0;
};

// A paired device and the public key that every one of its requests must be signed with.
struct DeviceRecord {
    QString username;
    QString name;
    QString publicKey; // Base64 of the 32-byte Ed25519 public key
    qint64 pairedAtMillis = 0;
};

// One web sign-in waiting for the user's answer on a paired device.
struct Challenge {
    QString username;
    QString agent;
    QString ip;
    QList<int> choices; // three numbers; the sign-in page shows `number`
    int number = 0;
    qint64 expiresAtMillis = 0;
    QString status; // "pending", "approved" or "denied"
};

// Everything the service knows, as earlier versions kept it: one JSON document, now only read
// to take it over into the state database.
struct AuthnState {
    QMap<QString, PairingToken> tokens;  // by token
    QMap<QString, DeviceRecord> devices; // by device id
    QMap<QString, Challenge> challenges; // by challenge id

    // None for a document that is not of this shape.
    static std::optional<AuthnState> fromJson(const nlohmann::ordered_json& document);
};

// Reads a JSON state file; an absent file is an empty state. None (with a reason) for a file
// that cannot be read or parsed, which the caller must not overwrite.
std::optional<AuthnState> readStateFile(const QString& path, QString* error);

} // namespace keywell::service
