#pragma once

// Shared by the format readers: reading loosely typed JSON members and turning each entry into
// an account by one set of rules.

#include "engine/otp_account.h"
#include "transfer/import_file.h"

#include <QByteArray>
#include <QString>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace keywell::transfer::detail {

using Json = nlohmann::json;

// A document of an export file, within limits fit for the largest real exports (icons included);
// none when it is not JSON or breaks a limit.
std::optional<Json> parseExportJson(QByteArrayView bytes);

// A member that is a string, else "".
QString textOf(const Json& object, const char* key);
// A member that is a string, else none (absent, null or another type).
std::optional<QString> optionalText(const Json& object, const char* key);
// A member that is a whole number, or a string of one; none otherwise.
std::optional<qint64> numberOf(const Json& object, const char* key);
// A member that is an object / an array, else none.
const Json* objectOf(const Json& object, const char* key);
const Json* arrayOf(const Json& object, const char* key);

// Hex text to bytes; none for an odd length or a character that is not a hex digit.
std::optional<QByteArray> hexBytes(const QString& text);
// Standard Base64 (padding optional, no white space inside); none when it does not decode.
std::optional<QByteArray> base64Bytes(const QString& text);

// One entry as an export holds it, before the app's rules are applied.
struct Entry {
    QString issuer;
    QString label;
    QString secret;                             // Base32, in any case, with spaces, "=" or "-"
    QString type = QStringLiteral("totp");      // "totp", "hotp", "steam", or another app's kind
    QString algorithm = QStringLiteral("SHA1"); // any case, "-" allowed
    qint64 digits = 6;
    qint64 period = 30;
    qint64 counter = 0;
};

// Gathers the accounts of one file: each entry is checked and made into an account with a fresh
// id, or counted as skipped with its reason (kept for the detail, by entry number only).
class Collector {
public:
    void add(const Entry& entry);
    // An account already made from a setup link inside the file (checked by its reader).
    void addAccount(OtpAccount account);
    // An entry that gives no account, and why ("entry N: " is put before it).
    void skipEntry(const QString& why);

    ImportResult finish(ImportFormat format, bool encrypted);

private:
    ImportResult _result;
    int _entries = 0;
    QStringList _reasons;
};

// A failure of the whole file.
ImportResult failure(ImportError error, ImportFormat format, bool encrypted, QString detail);

} // namespace keywell::transfer::detail
