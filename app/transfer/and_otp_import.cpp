// andOTP backups. Plain: a JSON array of {"secret", "issuer", "label", "digits", "type"
// (TOTP/HOTP/STEAM), "algorithm", "period", "counter", ...}; entries written before andOTP kept
// "issuer" carry it in the label as "Issuer - account". Encrypted (".json.aes"/".bin"): the PBKDF2
// rounds (4 bytes, big-endian), a 12-byte salt, a 12-byte nonce, then AES-256-GCM ciphertext with
// its 16-byte tag, under PBKDF2-HMAC-SHA-1(password, salt, rounds, 32 bytes). The oldest
// encrypted form has no rounds or salt: nonce first, under SHA-256 of the password.
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "crypto/sha256.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

constexpr int kRoundsBytes = 4;
constexpr int kSaltBytes = 12;
constexpr int kNonceBytes = 12;
constexpr int kTagBytes = 16;
// Beyond this the file is not andOTP's (and a derivation would take minutes).
constexpr quint32 kMostRounds = 10'000'000;

quint32 roundsOf(QByteArrayView bytes) {
    return (quint32(quint8(bytes[0])) << 24) | (quint32(quint8(bytes[1])) << 16) |
           (quint32(quint8(bytes[2])) << 8) | quint32(quint8(bytes[3]));
}

std::optional<QByteArray> open(const QByteArray& key, QByteArrayView sealed) {
    if (sealed.size() < kNonceBytes + kTagBytes)
        return std::nullopt;
    const QByteArray nonce = sealed.first(kNonceBytes).toByteArray();
    const QByteArray body = sealed.sliced(kNonceBytes).toByteArray();
    return crypto::aesGcmOpen(key, nonce, body.left(body.size() - kTagBytes),
                              body.right(kTagBytes));
}

} // namespace

bool looksLikeAndOtp(const Json& document) {
    if (!document.is_array() || document.empty())
        return false;
    for (const Json& item : document) {
        if (!item.is_object() || !item.contains("secret") || !item.contains("type"))
            return false;
    }
    return true;
}

ImportResult readAndOtp(const Json& document) {
    if (!document.is_array())
        return failure(ImportError::Damaged, ImportFormat::AndOtp, false,
                       QStringLiteral("this is not an andOTP backup"));
    Collector collector;
    for (const Json& item : document) {
        Entry entry;
        entry.secret = textOf(item, "secret");
        entry.type = optionalText(item, "type").value_or(QStringLiteral("TOTP"));
        entry.algorithm = optionalText(item, "algorithm").value_or(QStringLiteral("SHA1"));
        entry.digits = numberOf(item, "digits").value_or(6);
        entry.period = numberOf(item, "period").value_or(30);
        entry.counter = numberOf(item, "counter").value_or(0);
        entry.label = textOf(item, "label");
        if (const auto issuer = optionalText(item, "issuer")) {
            entry.issuer = *issuer;
        } else {
            const qsizetype dash = entry.label.indexOf(QLatin1String(" - "));
            if (dash >= 0) {
                entry.issuer = entry.label.left(dash);
                entry.label = entry.label.mid(dash + 3);
            }
        }
        collector.add(entry);
    }
    return collector.finish(ImportFormat::AndOtp, false);
}

bool looksLikeAndOtpEncrypted(QByteArrayView bytes) {
    if (bytes.size() < kRoundsBytes + kSaltBytes + kNonceBytes + kTagBytes)
        return false;
    const quint32 rounds = roundsOf(bytes);
    return rounds >= 1 && rounds <= kMostRounds;
}

ImportResult readAndOtpEncrypted(QByteArrayView bytes, const Password& password) {
    if (bytes.size() < kNonceBytes + kTagBytes)
        return failure(ImportError::Damaged, ImportFormat::AndOtp, true,
                       QStringLiteral("the file is too short for an encrypted andOTP backup"));
    if (!password)
        return failure(ImportError::PasswordNeeded, ImportFormat::AndOtp, true, QString());
    const QByteArray secret = password->toUtf8();
    std::optional<QByteArray> plain;
    if (looksLikeAndOtpEncrypted(bytes)) {
        const QByteArray salt = bytes.sliced(kRoundsBytes, kSaltBytes).toByteArray();
        const QByteArray key =
            crypto::pbkdf2Sha1(secret, salt, static_cast<int>(roundsOf(bytes)), 32);
        plain = open(key, bytes.sliced(kRoundsBytes + kSaltBytes));
    }
    if (!plain)
        plain = open(crypto::sha256(secret), bytes);
    if (!plain)
        return failure(ImportError::WrongPassword, ImportFormat::AndOtp, true, QString());
    const auto document = parseExportJson(*plain);
    if (!document || !document->is_array())
        return failure(ImportError::Damaged, ImportFormat::AndOtp, true,
                       QStringLiteral("the decrypted backup is not a JSON list"));
    ImportResult result = readAndOtp(*document);
    result.encrypted = true;
    return result;
}

} // namespace keywell::transfer::detail
