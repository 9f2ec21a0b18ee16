// Steam Desktop Authenticator's ".maFile": one account as {"shared_secret" (Base64 of the 20-byte
// key), "account_name", "revocation_code", "identity_secret", "uri", ...}. Only the shared secret
// makes codes; the rest (the session, the identity secret for trade confirmations) stays behind.
// A maFile that SDA encrypted holds Base64 text, not JSON, and is not recognised.
#include "engine/base32.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

bool looksLikeSteamMaFile(const Json& document) {
    return document.is_object() && document.contains("shared_secret");
}

ImportResult readSteamMaFile(const Json& document) {
    if (!looksLikeSteamMaFile(document))
        return failure(ImportError::Damaged, ImportFormat::SteamMaFile, false,
                       QStringLiteral("this is not a Steam maFile"));
    Collector collector;
    const auto secret = base64Bytes(textOf(document, "shared_secret"));
    if (!secret) {
        collector.skipEntry(QStringLiteral("the shared secret is not Base64"));
    } else {
        Entry entry;
        entry.type = QStringLiteral("steam");
        entry.issuer = QStringLiteral("Steam");
        entry.label = textOf(document, "account_name");
        entry.secret = base32Encode(*secret);
        collector.add(entry);
    }
    return collector.finish(ImportFormat::SteamMaFile, false);
}

} // namespace keywell::transfer::detail
