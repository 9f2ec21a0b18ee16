#pragma once

#include <QString>
#include <nlohmann/json.hpp>

namespace keywell {

// One paired account at the sign-in service: the device's identity there and its signing key.
struct Pairing {
    QString server;   // origin of the service, no trailing slash
    QString device;   // the id the service assigned
    QString username; // the account name the service returned; shown to the user
    QString seed;     // Base64 of the 32-byte Ed25519 private seed

    // {"server", "device", "username", "seed"} in that order.
    nlohmann::ordered_json toJson() const;
    // Reads the four keys, each made text; absent or null gives the empty text.
    static Pairing fromJson(const nlohmann::ordered_json& object);

    bool operator==(const Pairing&) const = default;
};

// A JSON value as text: a string as it stands, null as empty, anything else in its JSON form.
QString jsonText(const nlohmann::ordered_json& value);

} // namespace keywell
