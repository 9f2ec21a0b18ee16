// Aegis vaults, as Aegis writes them: {"version": 1, "header": {"slots", "params"}, "db"}. Plain,
// "db" is the database object and the header's members are null; sealed, "db" is Base64 of the
// database sealed under a random master key, and a password slot holds that key sealed under
// the scrypt key of the password.
#include "crypto/aes_gcm.h"
#include "crypto/random.h"
#include "crypto/scrypt.h"
#include "transfer/export_file.h"

#include <QUuid>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace keywell::transfer {

namespace {

using Json = nlohmann::ordered_json;

// The vault version, the database version and the slot type are written as fixed numbers. A slot
// of type kPasswordSlot is one that a password opens.
constexpr int kVaultVersion = 1;
constexpr int kDatabaseVersion = 3;
constexpr int kPasswordSlot = 1;
// Aegis's own scrypt parameters: 32 MiB, a fraction of a second.
constexpr quint64 kScryptN = 32768;
constexpr quint32 kScryptR = 8;
constexpr quint32 kScryptP = 1;

std::string utf8(const QString& text) {
    return text.toStdString();
}

std::string hex(const QByteArray& bytes) {
    return bytes.toHex().toStdString();
}

std::string newUuid() {
    return utf8(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// "hotp" keeps its type and writes "counter". "steam" keeps its type. Any other type, whatever its
// spelling, is written as "totp" and gets "period" instead of "counter". Note, favourite, icon and
// groups get empty defaults.
Json entryOf(const OtpAccount& account) {
    const bool hotp = account.type == QLatin1String("hotp");
    Json info = Json::object();
    info["secret"] = utf8(account.secret);
    info["algo"] = utf8(account.algorithm);
    info["digits"] = account.digits;
    if (hotp)
        info["counter"] = account.counter;
    else
        info["period"] = account.period;
    Json entry = Json::object();
    entry["type"] = hotp ? "hotp" : account.type == QLatin1String("steam") ? "steam" : "totp";
    // A fresh UUID is made on each call, so exporting the same account twice gives two different
    // uuids.
    entry["uuid"] = newUuid();
    entry["name"] = utf8(account.label);
    entry["issuer"] = utf8(account.issuer);
    entry["note"] = "";
    entry["favorite"] = false;
    entry["icon"] = nullptr;
    entry["info"] = std::move(info);
    entry["groups"] = Json::array();
    return entry;
}

// Entries follow the order of the accounts. An empty list still yields a database with an empty
// "entries" array and an empty "groups" array.
Json databaseOf(const std::vector<OtpAccount>& accounts) {
    Json entries = Json::array();
    for (const OtpAccount& account : accounts)
        entries.push_back(entryOf(account));
    Json db = Json::object();
    db["version"] = kDatabaseVersion;
    db["entries"] = std::move(entries);
    db["groups"] = Json::array();
    return db;
}

QByteArray vaultBytes(Json header, Json db) {
    Json vault = Json::object();
    vault["version"] = kVaultVersion;
    vault["header"] = std::move(header);
    vault["db"] = std::move(db);
    // ordered_json keeps keys in insertion order, and dump(4) indents by four spaces.
    return QByteArray::fromStdString(vault.dump(4));
}

Json sealingOf(const QByteArray& nonce, const QByteArray& tag) {
    Json params = Json::object();
    params["nonce"] = hex(nonce);
    params["tag"] = hex(tag);
    return params;
}

} // namespace

// With null header members and "db" left as an object, readAegis takes this vault down its
// unencrypted path and asks for no password.
QByteArray writeAegisPlain(const std::vector<OtpAccount>& accounts) {
    Json header = Json::object();
    header["slots"] = nullptr;
    header["params"] = nullptr;
    return vaultBytes(std::move(header), databaseOf(accounts));
}

QByteArray writeAegisVault(const std::vector<OtpAccount>& accounts, const QString& password) {
    const QByteArray masterKey = crypto::randomBytes(32);
    const QByteArray salt = crypto::randomBytes(32);
    QByteArray kek;
    // The exception is rethrown as std::runtime_error with the same message, so a rejected scrypt
    // argument reaches the caller as that type.
    try {
        kek = crypto::scrypt(password.toUtf8(), salt, kScryptN, kScryptR, kScryptP, 32);
    } catch (const std::invalid_argument& error) {
        throw std::runtime_error(error.what());
    }
    // There are two sealing layers, each with its own random 12-byte nonce. The kek seals the
    // master key, and that nonce and tag go into the slot's "key_params". The master key seals the
    // database, and that nonce and tag go into the header's "params".
    const QByteArray keyNonce = crypto::randomBytes(12);
    const crypto::Sealed sealedKey = crypto::aesGcmSeal(kek, keyNonce, masterKey);

    Json slot = Json::object();
    slot["type"] = kPasswordSlot;
    slot["uuid"] = newUuid();
    slot["key"] = hex(sealedKey.ciphertext);
    slot["key_params"] = sealingOf(keyNonce, sealedKey.tag);
    slot["n"] = kScryptN;
    slot["r"] = kScryptR;
    slot["p"] = kScryptP;
    slot["salt"] = hex(salt);
    slot["repaired"] = true;
    slot["is_backup"] = false;

    // The database is dumped without indentation before sealing, and "db" holds only the Base64 of
    // the ciphertext.
    const QByteArray plain = QByteArray::fromStdString(databaseOf(accounts).dump());
    const QByteArray dbNonce = crypto::randomBytes(12);
    const crypto::Sealed sealedDb = crypto::aesGcmSeal(masterKey, dbNonce, plain);

    Json header = Json::object();
    header["slots"] = Json::array({std::move(slot)});
    header["params"] = sealingOf(dbNonce, sealedDb.tag);
    return vaultBytes(std::move(header), sealedDb.ciphertext.toBase64().toStdString());
}

} // namespace keywell::transfer
