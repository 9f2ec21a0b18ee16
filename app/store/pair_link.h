#pragma once

#include <QString>
#include <optional>

namespace keywell {

// What a pairing QR code names: the sign-in service and the single-use pairing token.
struct PairLink {
    QString server;
    QString token;

    bool operator==(const PairLink&) const = default;
};

// Reads a pairing link: a web link "https://host[:port]/.../authn/pair?t=TOKEN", or the app link
// "olvaauthenticator://open/pair?t=TOKEN[&s=SERVER]" (without "s": the web service's base URL).
// The server receives the device's signed answers and sets the clock that every code uses, so
// only https servers are accepted, and plain http only on this machine (127.0.0.0/8, ::1,
// localhost). Anything else is no pairing link.
std::optional<PairLink> parsePairLink(const QString& text);

} // namespace keywell
