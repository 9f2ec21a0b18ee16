// Aegis vault exports: {"version": 1, "header": {"slots", "params"}, "db": ...}. Plain, "db" is
// the object {"version", "entries": [...]}; encrypted, it is Base64 of that object sealed with
// AES-256-GCM under a master key (the header's "params": hex "nonce" and "tag"), and each
// password slot (type 1) holds the master key sealed under scrypt(password, salt, n, r, p).
#include "crypto/aes_gcm.h"
#include "crypto/scrypt.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

// Only slots whose "type" equals this are tried, and all others are passed over.
constexpr int kPasswordSlot = 1;

// A sealed value's hex "nonce" and "tag".
struct Sealing {
    QByteArray nonce;
    QByteArray tag;
};

// A null params, text that is not hex, a nonce other than 12 bytes or a tag other than 16 bytes
// each give nullopt. For example, a 24-character hex nonce decodes to 12 bytes and passes.
std::optional<Sealing> sealingOf(const Json* params) {
    if (!params)
        return std::nullopt;
    const auto nonce = hexBytes(textOf(*params, "nonce"));
    const auto tag = hexBytes(textOf(*params, "tag"));
    if (!nonce || !tag || nonce->size() != 12 || tag->size() != 16)
        return std::nullopt;
    return Sealing{*nonce, *tag};
}

// The master key from the first password slot the password opens.
std::optional<QByteArray> masterKey(const Json& keySlots, const QByteArray& password,
                                    bool& anyPasswordSlot) {
    for (const Json& slot : keySlots) {
        if (numberOf(slot, "type") != kPasswordSlot)
            continue;
        const auto salt = hexBytes(textOf(slot, "salt"));
        const auto sealedKey = hexBytes(textOf(slot, "key"));
        const auto sealing = sealingOf(objectOf(slot, "key_params"));
        const auto n = numberOf(slot, "n");
        const auto r = numberOf(slot, "r");
        const auto p = numberOf(slot, "p");
        // A slot with a missing or out-of-range value is skipped without counting as a password
        // slot. A vault whose only password slots are malformed therefore gets the same
        // Unsupported result as one with none.
        if (!salt || !sealedKey || !sealing || !n || !r || !p || *n < 2 || *r < 1 || *p < 1 ||
            *r > 64 || *p > 16)
            continue;
        // This is set before derivation. A slot whose scrypt throws, or whose key fails to open,
        // still counts, so the caller reports WrongPassword rather than Unsupported.
        anyPasswordSlot = true;
        QByteArray kek;
        try {
            // Aegis uses n = 2^15, r = 8, p = 1 (32 MiB); the bound keeps a hostile file from
            // asking for gigabytes.
            kek = crypto::scrypt(password, *salt, quint64(*n), quint32(*r), quint32(*p), 32);
        } catch (const std::exception&) {
            continue;
        }
        // A failed GCM open means this slot's password does not match, and the loop moves on to
        // the next slot.
        if (auto key = crypto::aesGcmOpen(kek, sealing->nonce, *sealedKey, sealing->tag))
            return key;
    }
    return std::nullopt;
}

// Entries without an "info" object are skipped with a reason. A missing algo, digits, period or
// counter falls back to SHA1, 6, 30 or 0. Type, issuer, name and secret are copied as text for the
// collector to judge.
ImportResult readEntries(const Json& db, bool encrypted) {
    const Json* entries = arrayOf(db, "entries");
    if (!entries)
        return failure(ImportError::Damaged, ImportFormat::Aegis, encrypted,
                       QStringLiteral("the vault has no list of entries"));
    Collector collector;
    for (const Json& item : *entries) {
        const Json* info = objectOf(item, "info");
        if (!info) {
            collector.skipEntry(QStringLiteral("no code parameters"));
            continue;
        }
        Entry entry;
        entry.type = textOf(item, "type");
        entry.issuer = textOf(item, "issuer");
        entry.label = textOf(item, "name");
        entry.secret = textOf(*info, "secret");
        entry.algorithm = optionalText(*info, "algo").value_or(QStringLiteral("SHA1"));
        entry.digits = numberOf(*info, "digits").value_or(6);
        entry.period = numberOf(*info, "period").value_or(30);
        entry.counter = numberOf(*info, "counter").value_or(0);
        collector.add(entry);
    }
    return collector.finish(ImportFormat::Aegis, encrypted);
}

} // namespace

// This needs an object "header" and a "db" of any kind. aegisEncrypted narrows it to a string
// "db".
bool looksLikeAegis(const Json& document) {
    return objectOf(document, "header") && document.contains("db");
}

bool aegisEncrypted(const Json& document) {
    return looksLikeAegis(document) && document["db"].is_string();
}

// An object "db" is read without a password. A string "db" asks for the password before the header
// is examined, so a sealed vault with a damaged header first reports PasswordNeeded. It reports
// Damaged only once a password is given.
ImportResult readAegis(const Json& document, const Password& password) {
    if (!looksLikeAegis(document))
        return failure(ImportError::Damaged, ImportFormat::Aegis, false,
                       QStringLiteral("this is not an Aegis vault"));
    const Json& db = document["db"];
    if (db.is_object())
        return readEntries(db, false);
    if (!db.is_string())
        return failure(ImportError::Damaged, ImportFormat::Aegis, false,
                       QStringLiteral("the vault has no readable content"));
    if (!password)
        return failure(ImportError::PasswordNeeded, ImportFormat::Aegis, true, QString());
    const Json& header = document["header"];
    const Json* keySlots = arrayOf(header, "slots");
    const auto sealing = sealingOf(objectOf(header, "params"));
    // db was checked to be a string above, so get_ref matches its type here.
    const auto sealed = base64Bytes(QString::fromStdString(db.get_ref<const std::string&>()));
    if (!keySlots || !sealing || !sealed)
        return failure(ImportError::Damaged, ImportFormat::Aegis, true,
                       QStringLiteral("the vault's encryption header is damaged"));
    bool anyPasswordSlot = false;
    const auto key = masterKey(*keySlots, password->toUtf8(), anyPasswordSlot);
    if (!anyPasswordSlot)
        return failure(ImportError::Unsupported, ImportFormat::Aegis, true,
                       QStringLiteral("the vault has no password slot (biometric only)"));
    if (!key)
        return failure(ImportError::WrongPassword, ImportFormat::Aegis, true, QString());
    // The master key already opened a slot, so a failure here points at the content, not the
    // password, and is reported as Damaged.
    const auto plain = crypto::aesGcmOpen(*key, sealing->nonce, *sealed, sealing->tag);
    if (!plain)
        return failure(ImportError::Damaged, ImportFormat::Aegis, true,
                       QStringLiteral("the vault's content does not open with its key"));
    // The plaintext must parse as a JSON object. readEntries then marks the result as encrypted.
    const auto inner = parseExportJson(*plain);
    if (!inner || !inner->is_object())
        return failure(ImportError::Damaged, ImportFormat::Aegis, true,
                       QStringLiteral("the vault's content is not JSON"));
    return readEntries(*inner, true);
}

} // namespace keywell::transfer::detail
