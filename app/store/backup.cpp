#include "store/backup.h"

#include "crypto/aes_gcm.h"
#include "crypto/argon2id.h"
#include "crypto/base64.h"
#include "crypto/random.h"
#include "engine/clock.h"

#include "json/bounded_json.h"
#include "json/whole_number.h"
#include <QDateTime>
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace keywell {

namespace {

using Json = nlohmann::ordered_json;

constexpr int saltLength = 16;
constexpr int nonceLength = 12;
constexpr int tagLength = 16;
constexpr int keyLength = 32;

// The envelope: a dozen members two levels deep.
constexpr JsonLimits envelopeLimits{
    .maxDepth = 16, .maxBytes = Backup::maxFileBytes, .maxValues = 1000};
// The sealed accounts: one object of nine members per account, so a file at the size bound holds
// far fewer values than this.
constexpr JsonLimits accountsLimits{
    .maxDepth = 128, .maxBytes = Backup::maxFileBytes, .maxValues = 16'000'000};

std::string_view viewOf(const QByteArray& bytes) {
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

QByteArray randomValue(int length) {
    QByteArray bytes;
    bytes.reserve(length);
    for (int i = 0; i < length; ++i)
        bytes.append(static_cast<char>(crypto::randomByte()));
    return bytes;
}

// A JSON number as a whole number, any fraction dropped; values beyond 64 bits are held at the
// nearest end, which every bound rejects anyway.
qint64 wholeNumber(const Json& value, const char* name) {
    if (const std::optional<std::int64_t> number = jsonWholeNumber(value))
        return *number;
    throw std::runtime_error(std::string("\"") + name + "\" is not a number");
}

QByteArray base64Member(const Json& object, const char* name) {
    const std::optional<crypto::Base64Reading> reading =
        crypto::readBase64(QByteArrayView(object.at(name).get_ref<const std::string&>()));
    if (!reading)
        throw std::runtime_error(std::string("\"") + name + "\" is not Base64");
    // Export writes the canonical form only, so any other was changed afterwards, for instance
    // in the last character, whose unused bits would leave the bytes and the tag as they were.
    if (!reading->canonical)
        throw BackupError(BackupError::wrongPassword);
    return reading->bytes;
}

} // namespace

std::optional<QByteArray> Backup::readFile(QIODevice& file) {
    // A regular file is read in one piece of the size it has (not of the bound); anything that
    // does not tell its size, in pieces until the bound is passed.
    if (!file.isSequential() && file.size() > 0) {
        if (file.size() > maxFileBytes)
            return std::nullopt;
        return file.read(file.size());
    }
    // Read straight into a buffer that doubles as it fills, so a source that never ends costs a
    // few large reads up to the bound, not many small copies.
    QByteArray bytes;
    qint64 filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::min(maxFileBytes + 1, std::max<qint64>(bytes.size() * 2, 1 << 20)));
        const qint64 got = file.read(bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) {
            bytes.truncate(filled);
            return bytes;
        }
        filled += got;
        if (filled > maxFileBytes)
            return std::nullopt;
    }
}

QCoro::Task<QByteArray> Backup::deriveKey(QString password, QByteArray salt, quint32 memoryKiB,
                                          quint32 passes) {
    auto deriving = crypto::argon2idAsync(password.toUtf8(), salt, memoryKiB, passes, 1, keyLength);
    co_return co_await std::move(deriving);
}

QCoro::Task<QString> Backup::exportBackup(QList<OtpAccount> accounts, QString password) {
    if (password.size() < 8)
        throw BackupError(BackupError::shortPassword);
    const QByteArray salt = randomValue(saltLength);
    const QByteArray nonce = randomValue(nonceLength);
    auto deriving = deriveKey(password, salt, memoryKiB, passes);
    const QByteArray key = co_await deriving;

    Json list = Json::array();
    for (const OtpAccount& account : accounts)
        list.push_back(account.toJson());
    Json plain;
    plain["accounts"] = std::move(list);
    const std::string plaintext = plain.dump();
    const crypto::Sealed sealed = crypto::aesGcmSeal(
        key, nonce, QByteArray(plaintext.data(), static_cast<qsizetype>(plaintext.size())));

    const QString created = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis(), Qt::UTC)
                                .toString(Qt::ISODateWithMs);
    Json file;
    file["format"] = format.toStdString();
    file["v"] = 1;
    file["count"] = accounts.size();
    file["created"] = created.toStdString();
    Json kdf;
    kdf["name"] = "argon2id";
    kdf["m"] = memoryKiB;
    kdf["t"] = passes;
    kdf["p"] = 1;
    kdf["salt"] = crypto::base64Encode(salt).toStdString();
    file["kdf"] = std::move(kdf);
    file["cipher"] = "aes-256-gcm";
    file["nonce"] = crypto::base64Encode(nonce).toStdString();
    file["data"] = crypto::base64Encode(sealed.ciphertext).toStdString();
    file["mac"] = crypto::base64Encode(sealed.tag).toStdString();
    co_return QString::fromStdString(file.dump(1));
}

QCoro::Task<QList<OtpAccount>> Backup::restore(QString text, QString password) {
    return restoreFile(text.toUtf8(), std::move(password));
}

QCoro::Task<QList<OtpAccount>> Backup::restoreFile(QByteArray bytes, QString password) {
    if (bytes.size() > maxFileBytes)
        throw BackupError(BackupError::notABackup);
    std::optional<Json> file = parseBoundedOrderedJson(viewOf(bytes), envelopeLimits);
    bytes = QByteArray();
    if (!file || !file->is_object())
        throw BackupError(BackupError::notABackup);
    const auto formatMember = file->find("format");
    if (formatMember == file->end() || !formatMember->is_string() ||
        formatMember->get_ref<const std::string&>() != format.toStdString())
        throw BackupError(BackupError::notABackup);

    const Json& kdf = file->at("kdf");
    if (!kdf.is_object())
        throw std::runtime_error("\"kdf\" is not an object");
    const QByteArray salt = base64Member(kdf, "salt");
    const qint64 memory = wholeNumber(kdf.at("m"), "m");
    const qint64 passCount = wholeNumber(kdf.at("t"), "t");
    if (memory < minMemoryKiB || memory > maxMemoryKiB || passCount < minPasses ||
        passCount > maxPasses)
        throw BackupError(BackupError::notABackup);

    // Everything else is read before the costly derivation, so a broken file fails at once.
    QByteArray data = base64Member(*file, "data");
    const QByteArray nonce = base64Member(*file, "nonce");
    const QByteArray tag = base64Member(*file, "mac");
    if (nonce.size() != nonceLength || tag.size() != tagLength)
        throw std::runtime_error("\"nonce\" or \"mac\" has the wrong length");
    // The envelope's text is not needed any more; a large backup holds most of its size there.
    file.reset();

    auto deriving =
        deriveKey(password, salt, static_cast<quint32>(memory), static_cast<quint32>(passCount));
    const QByteArray key = co_await deriving;
    std::optional<QByteArray> plaintext = crypto::aesGcmOpen(key, nonce, data, tag);
    data = QByteArray();
    if (!plaintext)
        throw BackupError(BackupError::wrongPassword);

    std::optional<Json> plain = parseBoundedOrderedJson(viewOf(*plaintext), accountsLimits);
    plaintext.reset();
    if (!plain || !plain->is_object())
        throw std::runtime_error("the sealed accounts are not a JSON object");
    Json& list = plain->at("accounts");
    if (!list.is_array())
        throw std::runtime_error("\"accounts\" is not an array");
    QList<OtpAccount> accounts;
    accounts.reserve(static_cast<qsizetype>(list.size()));
    for (Json& element : list) {
        if (element.is_object())
            accounts.append(OtpAccount::fromJson(element));
        // Each read element is let go at once, so the accounts and their JSON form are never
        // held whole side by side.
        element = nullptr;
    }
    co_return accounts;
}

} // namespace keywell
