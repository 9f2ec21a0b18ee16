// 2FAS backups (".2fas", schema versions 1 to 4): {"services": [...], "schemaVersion", ...}.
// Each service has "name", "secret" and an "otp" object ("issuer", "account", "label", "digits",
// "period", "algorithm", "tokenType" TOTP/HOTP/STEAM, "counter"); older schemas may lack any of
// the "otp" members. Encrypted, "servicesEncrypted" is "ciphertext+tag:salt:iv", each in
// Base64: AES-256-GCM under PBKDF2-HMAC-SHA-256(password, salt, 10,000 rounds), sealing the
// JSON array of services.
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

// The round count feeds the key derivation below; the tag length splits the first part of
// "servicesEncrypted", whose last 16 bytes are the GCM tag and the rest the ciphertext.
constexpr int kRounds = 10'000;
constexpr int kTagBytes = 16;

// Turns each service into an Entry for the collector, filling what a service lacks with defaults;
// `encrypted` only passes through to finish, so the result records whether the backup was sealed.
ImportResult readServices(const Json& services, bool encrypted) {
    Collector collector;
    for (const Json& service : services) {
        // An empty object stands in when a service has no "otp" object, so the lookups below read
        // it the same way and fall back to their defaults.
        static const Json noOtp = Json::object();
        const Json* otp = objectOf(service, "otp");
        const Json& info = otp ? *otp : noOtp;
        Entry entry;
        entry.secret = textOf(service, "secret");
        entry.issuer = textOf(info, "issuer");
        if (entry.issuer.isEmpty())
            entry.issuer = textOf(service, "name");
        entry.label = textOf(info, "account");
        // When "account" is missing or empty, the label is taken from "label" with everything up
        // to the first colon dropped: "GitHub:alice" gives "alice", and a label without a colon
        // stays whole.
        if (entry.label.isEmpty()) {
            // An older backup may hold only the setup link's label, "Issuer:account".
            entry.label = textOf(info, "label");
            const qsizetype colon = entry.label.indexOf(u':');
            if (colon >= 0)
                entry.label = entry.label.mid(colon + 1);
        }
        // Missing members take the usual setup-link defaults: TOTP, SHA1, 6 digits, 30 seconds,
        // counter 0.
        entry.type = optionalText(info, "tokenType").value_or(QStringLiteral("TOTP"));
        entry.algorithm = optionalText(info, "algorithm").value_or(QStringLiteral("SHA1"));
        entry.digits = numberOf(info, "digits").value_or(6);
        entry.period = numberOf(info, "period").value_or(30);
        entry.counter = numberOf(info, "counter").value_or(0);
        collector.add(entry);
    }
    return collector.finish(ImportFormat::TwoFas, encrypted);
}

} // namespace

// A plain backup needs both "schemaVersion" and a "services" array; an encrypted one is accepted
// on "servicesEncrypted" alone.
bool looksLikeTwoFas(const Json& document) {
    return document.is_object() &&
           (document.contains("schemaVersion") || document.contains("servicesEncrypted")) &&
           (arrayOf(document, "services") || document.contains("servicesEncrypted"));
}

bool twoFasEncrypted(const Json& document) {
    return !textOf(document, "servicesEncrypted").isEmpty();
}

ImportResult readTwoFas(const Json& document, const Password& password) {
    if (!looksLikeTwoFas(document))
        return failure(ImportError::Damaged, ImportFormat::TwoFas, false,
                       QStringLiteral("this is not a 2FAS backup"));
    if (!twoFasEncrypted(document))
        return readServices(*arrayOf(document, "services"), false);
    // A sealed backup without a password asks for one; the true flag marks the result as coming
    // from an encrypted file.
    if (!password)
        return failure(ImportError::PasswordNeeded, ImportFormat::TwoFas, true, QString());
    // Parts after the third are ignored; with fewer than three, all three stay unset and the check
    // below reports damage.
    const QStringList parts = textOf(document, "servicesEncrypted").split(u':');
    std::optional<QByteArray> sealed, salt, iv;
    if (parts.size() >= 3) {
        sealed = base64Bytes(parts[0]);
        salt = base64Bytes(parts[1]);
        iv = base64Bytes(parts[2]);
    }
    // The IV must be exactly 12 bytes, and the sealed part must at least hold the tag.
    if (!sealed || !salt || !iv || sealed->size() < kTagBytes || iv->size() != 12)
        return failure(ImportError::Damaged, ImportFormat::TwoFas, true,
                       QStringLiteral("the encrypted services are damaged"));
    // Derives a 32-byte AES-256 key from the UTF-8 password and the backup's salt.
    const QByteArray key = crypto::pbkdf2Sha256(password->toUtf8(), *salt, kRounds, 32);
    // For 100 sealed bytes, the first 84 are the ciphertext and the last 16 the tag.
    const auto plain = crypto::aesGcmOpen(key, *iv, sealed->left(sealed->size() - kTagBytes),
                                          sealed->right(kTagBytes));
    // GCM cannot tell a wrong key from altered data, so a failed open is reported as a wrong
    // password.
    if (!plain)
        return failure(ImportError::WrongPassword, ImportFormat::TwoFas, true, QString());
    // The plaintext must be the same shape as a plain backup's "services": a JSON array of
    // services.
    const auto services = parseExportJson(*plain);
    if (!services || !services->is_array())
        return failure(ImportError::Damaged, ImportFormat::TwoFas, true,
                       QStringLiteral("the decrypted services are not a JSON list"));
    return readServices(*services, true);
}

} // namespace keywell::transfer::detail
