#pragma once

class QUrl;

namespace keywell {

// Where a placement may send the user or fetch a picture from: https anywhere, plain http only
// to this machine (a development service), always with a host.
bool olvaWebAddressAllowed(const QUrl& url);

// What a placement's button, picture or card may open: a web address as above, a "tel:" number,
// or a "mailto:" with exactly one address and at most a subject (no body, copies or
// attachments the service could slip into the user's mail).
bool olvaPlaceLinkAllowed(const QUrl& url);

} // namespace keywell
