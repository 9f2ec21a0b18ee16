// FreeOTP+ exports: {"tokens": [{"algo", "counter", "digits", "issuerExt", "issuerInt", "label",
// "period", "secret", "type" (TOTP/HOTP)}, ...], "tokenOrder": [...]}. The secret is the key's
// bytes as a JSON array of signed bytes (-128 to 127).
#include "engine/base32.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

// Gives none when "secret" is absent or not an array, or when any element is not an integer in
// -128..255. A single bad element rejects the whole token.
std::optional<QByteArray> secretBytes(const Json& token) {
    const Json* secret = arrayOf(token, "secret");
    if (!secret)
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(static_cast<qsizetype>(secret->size()));
    for (const Json& value : *secret) {
        if (!value.is_number_integer())
            return std::nullopt;
        const qint64 byte = value.get<qint64>();
        // Both signed bytes (-128..127) and unsigned bytes (0..255) are accepted. The char cast
        // maps -1 and 255 to the same byte 0xFF.
        if (byte < -128 || byte > 255)
            return std::nullopt;
        bytes.append(static_cast<char>(byte));
    }
    return bytes;
}

} // namespace

bool looksLikeFreeOtpPlus(const Json& document) {
    return document.is_object() && arrayOf(document, "tokens");
}

ImportResult readFreeOtpPlus(const Json& document) {
    if (!looksLikeFreeOtpPlus(document))
        return failure(ImportError::Damaged, ImportFormat::FreeOtpPlus, false,
                       QStringLiteral("this is not a FreeOTP+ export"));
    Collector collector;
    // A token that fails is skipped and counted; it never fails the whole file.
    for (const Json& token : *arrayOf(document, "tokens")) {
        const auto secret = secretBytes(token);
        if (!secret) {
            collector.skipEntry(QStringLiteral("the secret is not a list of bytes"));
            continue;
        }
        Entry entry;
        // The secret is re-encoded as Base32 so that Collector::add checks it by the same rules as
        // every reader's text secret. An empty array gives an empty secret, which add then judges.
        entry.secret = base32Encode(*secret);
        entry.issuer = textOf(token, "issuerExt");
        // issuerExt wins. issuerInt is used only when issuerExt is absent, not a string, or empty.
        if (entry.issuer.isEmpty())
            entry.issuer = textOf(token, "issuerInt");
        entry.label = textOf(token, "label");
        // Missing members take defaults: TOTP, SHA1, 6 digits, 30 seconds, counter 0. numberOf
        // also accepts numeric strings such as "8".
        entry.type = optionalText(token, "type").value_or(QStringLiteral("TOTP"));
        entry.algorithm = optionalText(token, "algo").value_or(QStringLiteral("SHA1"));
        entry.digits = numberOf(token, "digits").value_or(6);
        entry.period = numberOf(token, "period").value_or(30);
        entry.counter = numberOf(token, "counter").value_or(0);
        collector.add(entry);
    }
    return collector.finish(ImportFormat::FreeOtpPlus, false);
}

} // namespace keywell::transfer::detail
