// Authenticator Pro (now Stratum) backups. Plain: {"Authenticators": [{"Type" (1 HOTP, 2 TOTP,
// 3 mOTP, 4 Steam, 5 Yandex), "Issuer", "Username", "Secret", "Algorithm" (0 SHA-1, 1 SHA-256,
// 2 SHA-512), "Digits", "Period", "Counter", ...}], "Categories": [...], ...}. Encrypted: the
// header "AUTHENTICATORPRO", a 16-byte salt, a 12-byte nonce, then AES-256-GCM ciphertext with
// its tag under Argon2id(password, salt, 3 passes, 64 MiB, 4 lanes). The older encrypted form
// starts "AuthenticatorPro": a 20-byte salt, a 16-byte IV, then AES-256-CBC (PKCS#7) under
// PBKDF2-HMAC-SHA-1(password, salt, 64,000 rounds).
#include "crypto/aes_cbc.h"
#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/pbkdf2.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

// The two headers differ only in letter case, so startsWith tells the current form from the older
// one.
constexpr QByteArrayView kHeader = "AUTHENTICATORPRO";
constexpr QByteArrayView kLegacyHeader = "AuthenticatorPro";
constexpr int kSaltBytes = 16;
constexpr int kNonceBytes = 12;
// The GCM tag is the last 16 bytes of the body, after the ciphertext.
constexpr int kTagBytes = 16;
constexpr int kLegacySaltBytes = 20;
constexpr int kLegacyIvBytes = 16;

// This maps the numeric "Type" to a type name. An unknown number keeps its value in the text, so 7
// gives "type 7" and the collector judges it.
QString typeName(qint64 type) {
    switch (type) {
    case 1:
        return QStringLiteral("hotp");
    case 2:
        return QStringLiteral("totp");
    case 3:
        return QStringLiteral("motp");
    case 4:
        return QStringLiteral("steam");
    case 5:
        return QStringLiteral("yandex");
    default:
        return QStringLiteral("type %1").arg(type);
    }
}

// 0, 1 and 2 map to SHA1, SHA256 and SHA512. Any other value keeps its number, so 9 gives
// "algorithm 9".
QString algorithmName(qint64 algorithm) {
    switch (algorithm) {
    case 1:
        return QStringLiteral("SHA256");
    case 2:
        return QStringLiteral("SHA512");
    case 0:
        return QStringLiteral("SHA1");
    default:
        return QStringLiteral("algorithm %1").arg(algorithm);
    }
}

// The decrypted bytes must form an Authenticator Pro document. The plain reader then reads the
// entries, and the result is flagged encrypted. A key that opens the file but yields other content
// is reported as Damaged, not WrongPassword.
ImportResult readDecrypted(const QByteArray& plain) {
    const auto document = parseExportJson(plain);
    if (!document || !looksLikeAuthenticatorPro(*document))
        return failure(ImportError::Damaged, ImportFormat::AuthenticatorPro, true,
                       QStringLiteral("the decrypted backup is not an Authenticator Pro backup"));
    ImportResult result = readAuthenticatorPro(*document);
    result.encrypted = true;
    return result;
}

} // namespace

bool looksLikeAuthenticatorPro(const Json& document) {
    return document.is_object() && arrayOf(document, "Authenticators");
}

ImportResult readAuthenticatorPro(const Json& document) {
    if (!looksLikeAuthenticatorPro(document))
        return failure(ImportError::Damaged, ImportFormat::AuthenticatorPro, false,
                       QStringLiteral("this is not an Authenticator Pro backup"));
    Collector collector;
    for (const Json& item : *arrayOf(document, "Authenticators")) {
        Entry entry;
        // A missing Type defaults to 2, which is TOTP, and a missing Algorithm defaults to 0,
        // which is SHA-1.
        entry.type = typeName(numberOf(item, "Type").value_or(2));
        entry.issuer = textOf(item, "Issuer");
        entry.label = textOf(item, "Username");
        entry.secret = textOf(item, "Secret");
        entry.algorithm = algorithmName(numberOf(item, "Algorithm").value_or(0));
        entry.digits = numberOf(item, "Digits").value_or(6);
        entry.period = numberOf(item, "Period").value_or(30);
        entry.counter = numberOf(item, "Counter").value_or(0);
        collector.add(entry);
    }
    return collector.finish(ImportFormat::AuthenticatorPro, false);
}

// Only the header is checked here. Lengths are checked when the file is read.
bool looksLikeAuthenticatorProEncrypted(QByteArrayView bytes) {
    return bytes.startsWith(kHeader) || bytes.startsWith(kLegacyHeader);
}

ImportResult readAuthenticatorProEncrypted(QByteArrayView bytes, const Password& password) {
    const bool current = bytes.startsWith(kHeader);
    if (!current && !bytes.startsWith(kLegacyHeader))
        return failure(ImportError::Damaged, ImportFormat::AuthenticatorPro, true,
                       QStringLiteral("this is not an encrypted Authenticator Pro backup"));
    // Both headers are 16 bytes, so this one offset serves either form.
    const qsizetype start = kHeader.size();
    // The shortest accepted current file is 16 + 16 + 12 + 16 = 60 bytes: header, salt, nonce and
    // tag, with empty ciphertext. The shortest legacy file is 16 + 20 + 16 + 16 = 68 bytes, the
    // last 16 being one AES block.
    const qsizetype least = current ? start + kSaltBytes + kNonceBytes + kTagBytes
                                    : start + kLegacySaltBytes + kLegacyIvBytes + 16;
    // Length is checked before the password, so a truncated file reports Damaged even when no
    // password was given.
    if (bytes.size() < least)
        return failure(ImportError::Damaged, ImportFormat::AuthenticatorPro, true,
                       QStringLiteral("the backup is cut short"));
    if (!password)
        return failure(ImportError::PasswordNeeded, ImportFormat::AuthenticatorPro, true,
                       QString());
    const QByteArray secret = password->toUtf8();
    if (current) {
        const QByteArray salt = bytes.sliced(start, kSaltBytes).toByteArray();
        const QByteArray nonce = bytes.sliced(start + kSaltBytes, kNonceBytes).toByteArray();
        const QByteArray body = bytes.sliced(start + kSaltBytes + kNonceBytes).toByteArray();
        // This is the costly Argon2id derivation with the parameters named at the top. It runs
        // only after every cheaper check has passed.
        const QByteArray key = crypto::argon2id(secret, salt, 65536, 3, 4, 32);
        // The length check guarantees the body holds at least the tag, so the tag split leaves a
        // ciphertext of zero or more bytes.
        const auto plain = crypto::aesGcmOpen(key, nonce, body.left(body.size() - kTagBytes),
                                              body.right(kTagBytes));
        if (!plain)
            return failure(ImportError::WrongPassword, ImportFormat::AuthenticatorPro, true,
                           QString());
        return readDecrypted(*plain);
    }
    const QByteArray salt = bytes.sliced(start, kLegacySaltBytes).toByteArray();
    const QByteArray iv = bytes.sliced(start + kLegacySaltBytes, kLegacyIvBytes).toByteArray();
    const QByteArray body = bytes.sliced(start + kLegacySaltBytes + kLegacyIvBytes).toByteArray();
    // 64,000 PBKDF2-HMAC-SHA-1 rounds give the 32-byte AES-256 key.
    const QByteArray key = crypto::pbkdf2Sha1(secret, salt, 64000, 32);
    const auto plain = crypto::aesCbcOpen(key, iv, body);
    // CBC has no tag: a wrong key shows as bad padding or, rarely, as text that is not JSON.
    if (!plain || !parseExportJson(*plain))
        return failure(ImportError::WrongPassword, ImportFormat::AuthenticatorPro, true, QString());
    // The plaintext already parsed once as JSON above, and readDecrypted parses it again to check
    // its shape and read its entries.
    return readDecrypted(*plain);
}

} // namespace keywell::transfer::detail
