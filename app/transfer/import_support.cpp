/*
 * Provides the helpers that every format reader shares: a JSON parse with size and depth limits,
 * loosely typed member accessors that return none instead of throwing, strict hex and Base64
 * decoders, and Collector. Collector turns each entry into a checked account or a counted skip. A
 * reader calls add, addAccount or skipEntry once per entry, in file order, then calls finish once.
 * The entry counter shared by those three calls numbers the skip reasons.
 */
#include "transfer/import_support.h"

#include "engine/account_limits.h"
#include "engine/base32.h"
#include "engine/hotp.h"
#include "engine/new_id.h"

#include "json/bounded_json.h"
#include <limits>
#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

std::optional<Json> parseExportJson(QByteArrayView bytes) {
    JsonLimits limits;
    // The limits bound parser depth, total size (the same 64 MiB as the file limit) and value
    // count, so a hostile nesting or a huge array gives none instead of exhausting the stack or
    // memory.
    limits.maxDepth = 64;
    limits.maxBytes = static_cast<std::size_t>(kMaxImportBytes);
    limits.maxValues = 4'000'000;
    return parseBoundedJson(std::string_view(bytes.data(), static_cast<size_t>(bytes.size())),
                            limits);
}

namespace {

// Returns null for a non-object as well as for a missing key, so callers can look up members on
// any value without checking its type.
const Json* memberOf(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

} // namespace

std::optional<QString> optionalText(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    if (!value || !value->is_string())
        return std::nullopt;
    // fromStdString decodes the stored UTF-8.
    return QString::fromStdString(value->get_ref<const std::string&>());
}

QString textOf(const Json& object, const char* key) {
    return optionalText(object, key).value_or(QString());
}

std::optional<qint64> numberOf(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    if (!value)
        return std::nullopt;
    // An unsigned value above qint64's maximum gives none instead of wrapping to a negative
    // number.
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() &&
            value->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::nullopt;
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Whole numbers only, well inside the 64-bit range.
        if (number != number || number < -9e18 || number > 9e18 || number != qint64(number))
            return std::nullopt;
        return qint64(number);
    }
    if (value->is_string()) {
        bool ok = false;
        // Surrounding spaces are trimmed, so " 30 " gives 30, while "30s" or "" gives none.
        const qint64 number =
            QString::fromStdString(value->get_ref<const std::string&>()).trimmed().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    return std::nullopt;
}

const Json* objectOf(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    return value && value->is_object() ? value : nullptr;
}

const Json* arrayOf(const Json& object, const char* key) {
    const Json* value = memberOf(object, key);
    return value && value->is_array() ? value : nullptr;
}

std::optional<QByteArray> hexBytes(const QString& text) {
    // Every character is checked first, because QByteArray::fromHex skips invalid characters
    // instead of failing.
    if (text.size() % 2 != 0)
        return std::nullopt;
    for (const QChar c : text) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F')))
            return std::nullopt;
    }
    return QByteArray::fromHex(text.toLatin1());
}

std::optional<QByteArray> base64Bytes(const QString& text) {
    // With this option, any character outside the Base64 alphabet gives none instead of being
    // skipped.
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

void Collector::add(const Entry& entry) {
    // The type is compared in lower case, so "TOTP" from FreeOTP+ passes, and the account stores
    // the lower-case form.
    const QString type = entry.type.toLower();
    if (type != QLatin1String("totp") && type != QLatin1String("hotp") &&
        type != QLatin1String("steam")) {
        // Named by its kind only: another app's type name never carries a secret.
        skipEntry(QStringLiteral("\"%1\" codes are not supported").arg(type.left(20)));
        return;
    }
    OtpAccount account;
    account.issuer = entry.issuer.trimmed();
    account.label = entry.label.trimmed();
    account.secret = normalizeSecret(entry.secret);
    if (!validSecret(account.secret)) {
        skipEntry(QStringLiteral("the secret is not Base32 of at least 10 bytes"));
        return;
    }
    // The algorithm is upper-cased with hyphens removed, so "sha-256" becomes SHA256.
    account.algorithm = entry.algorithm.toUpper().remove(u'-');
    if (account.algorithm.isEmpty())
        account.algorithm = QStringLiteral("SHA1");
    if (account.algorithm != QLatin1String("SHA1") &&
        account.algorithm != QLatin1String("SHA256") &&
        account.algorithm != QLatin1String("SHA512")) {
        skipEntry(QStringLiteral("the hash %1 is not supported").arg(account.algorithm.left(20)));
        return;
    }
    account.type = type;
    // Steam accounts always get kSteamCodeLength digits, whatever the file says. Otherwise a count
    // below 0 or above kMostDigits becomes 0 before the int cast, so the cast cannot overflow, and
    // accountProblem judges the result.
    account.digits = type == QLatin1String("steam") ? kSteamCodeLength
                     : entry.digits < 0 || entry.digits > kMostDigits
                         ? 0
                         : static_cast<int>(entry.digits);
    account.period = entry.period;
    account.counter = entry.counter;
    // Period, counter and digits are judged here by the shared account rules, and the first
    // problem becomes the skip reason.
    const AccountProblem problem = accountProblem(account);
    if (problem != AccountProblem::None) {
        skipEntry(accountProblemText(problem));
        return;
    }
    // The id is assigned only after every check passes, so skipped entries never use one.
    account.id = newId();
    ++_entries;
    _result.accounts.push_back(std::move(account));
}

// No checks are made here, but the account still counts as an entry, so later skip reasons keep
// the right entry numbers.
void Collector::addAccount(OtpAccount account) {
    ++_entries;
    _result.accounts.push_back(std::move(account));
}

void Collector::skipEntry(const QString& why) {
    ++_entries;
    ++_result.skipped;
    // A handful of reasons tell the user enough; a file of thousands must not make a novel.
    if (_reasons.size() < 5)
        _reasons.append(QStringLiteral("entry %1: %2").arg(_entries).arg(why));
}

ImportResult Collector::finish(ImportFormat format, bool encrypted) {
    _result.format = format;
    _result.encrypted = encrypted;
    if (_result.skipped > 0) {
        _result.detail =
            QStringLiteral("%1 of %2 entries left out (%3%4)")
                .arg(_result.skipped)
                .arg(_entries)
                .arg(_reasons.join(QStringLiteral("; ")))
                .arg(_result.skipped > _reasons.size() ? QStringLiteral("; ...") : QString());
    }
    // The result is moved out, so the Collector is spent and finish should be called only once.
    return std::move(_result);
}

// Gives no accounts and a skipped count of 0.
ImportResult failure(ImportError error, ImportFormat format, bool encrypted, QString detail) {
    ImportResult result;
    result.error = error;
    result.format = format;
    result.encrypted = encrypted;
    result.detail = std::move(detail);
    return result;
}

} // namespace keywell::transfer::detail
