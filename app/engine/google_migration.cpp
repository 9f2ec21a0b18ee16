/*
 * Turns a Google Authenticator export link into accounts. The link's data parameter is read as
 * lenient Base64, the payload is walked as wire fields, and each field 1 is read as one account's
 * own fields. Those fields are mapped to an OtpAccount with a Base32 secret and a fresh id.
 * decodeStrictBase64 does the byte-level decoding after decodeMigrationBase64 has repaired
 * escapes, the URL-safe alphabet and the padding.
 */
#include "engine/google_migration.h"

#include "engine/base32.h"
#include "engine/link_uri.h"
#include "engine/new_id.h"
#include "engine/utf8.h"
#include "engine/wire_fields.h"

namespace keywell {

namespace {

// The standard alphabet only; decodeMigrationBase64 maps '-' and '_' into it first.
int base64Value(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    return -1;
}

// Standard Base64 with "=" padding, length a multiple of 4; bits left below the last byte are
// ignored.
std::optional<QByteArray> decodeStrictBase64(QByteArrayView text) {
    if (text.size() % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    // At most two '=' count as padding; a third stays in the data and fails as a bad character.
    while (padding < 2 && padding < text.size() && text[text.size() - 1 - padding] == '=')
        ++padding;
    QByteArray bytes;
    bytes.reserve(text.size() / 4 * 3);
    quint32 buffer = 0;
    int count = 0;
    for (qsizetype i = 0; i < text.size() - padding; ++i) {
        const int value = base64Value(text[i]);
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<quint32>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // Example: "TWE=" has one '=', so three characters give 18 bits: 0x4D and 0x61, with
            // two leftover bits dropped.
            bytes.append(static_cast<char>((buffer >> count) & 0xFF));
        }
        buffer &= (1u << count) - 1;
    }
    // A final group of one character cannot hold a byte.
    if ((text.size() - padding) % 4 == 1)
        return std::nullopt;
    return bytes;
}

// The defaults stand for absent fields and fall into the fallback branches below: algorithm 1
// gives SHA1, digits 1 gives 6 and type 2 gives totp.
struct ImportedFields {
    std::optional<QByteArrayView> secret;
    QByteArrayView name;
    QByteArrayView issuer;
    quint64 algorithm = 1;
    quint64 digits = 1;
    quint64 type = 2;
    quint64 counter = 0;
};

// The last occurrence of a field counts; one with the wrong wire type contributes its default.
ImportedFields readAccountFields(QByteArrayView message) {
    ImportedFields f;
    for (const wire::Field& field : wire::fields(message)) {
        switch (field.number) {
        case 1:
            // Kept as the optional, so a field 1 without bytes leaves no secret and the account is
            // skipped.
            f.secret = field.bytes;
            break;
        case 2:
            f.name = field.bytes.value_or(QByteArrayView());
            break;
        case 3:
            f.issuer = field.bytes.value_or(QByteArrayView());
            break;
        case 4:
            f.algorithm = field.value;
            break;
        case 5:
            f.digits = field.value;
            break;
        case 6:
            f.type = field.value;
            break;
        case 7:
            f.counter = field.value;
            break;
        default:
            break;
        }
    }
    return f;
}

} // namespace

std::optional<QByteArray> decodeMigrationBase64(const QString& text) {
    const std::optional<QString> unescaped = percentDecode(text, /*plusIsSpace=*/false);
    if (!unescaped)
        return std::nullopt;
    QByteArray base64 = unescaped->toUtf8();
    base64.replace('-', '+').replace('_', '/');
    // Example: "TWE" becomes "TWE="; five characters get three '=' and then fail strict decoding.
    while (base64.size() % 4 != 0)
        base64.append('=');
    return decodeStrictBase64(base64);
}

std::vector<OtpAccount> parseGoogleMigration(const QString& text) {
    const std::optional<LinkUri> uri = parseLinkUri(text.trimmed());
    // Trimmed first, so white space around a pasted link does not stop the parse.
    if (!uri || uri->scheme != QLatin1String("otpauth-migration"))
        return {};
    const auto parameters = queryParameters(uri->query);
    if (!parameters || !parameters->contains(QStringLiteral("data")))
        return {};
    // Form decoding turned every unescaped "+" of the Base64 into a space; undo that.
    QString data = parameters->value(QStringLiteral("data"));
    data.replace(u' ', u'+');
    const std::optional<QByteArray> payload = decodeMigrationBase64(data);
    if (!payload)
        return {};

    std::vector<OtpAccount> accounts;
    for (const wire::Field& field : wire::fields(*payload)) {
        // Only length-delimited field 1 entries are accounts; other fields of the payload are
        // passed over.
        if (field.number != 1 || !field.bytes)
            continue;
        const ImportedFields f = readAccountFields(*field.bytes);
        const std::optional<QString> name = decodeUtf8Strict(f.name);
        const std::optional<QString> issuerName = decodeUtf8Strict(f.issuer);
        // One bad name or issuer drops the whole import, including the accounts already collected.
        if (!name || !issuerName)
            return {};
        if (!f.secret || f.secret->isEmpty())
            continue;
        QString issuer = *issuerName;
        QString label = *name;
        // Example: no issuer and the name "Example:alice" give issuer "Example" and label "alice";
        // with issuer "Example", the same name also loses its prefix.
        if (issuer.isEmpty()) {
            const qsizetype colon = label.indexOf(u':');
            if (colon >= 0) {
                issuer = label.left(colon);
                label = label.mid(colon + 1);
            }
        } else if (label.startsWith(issuer + u':')) {
            label = label.mid(issuer.size() + 1);
        }
        OtpAccount account;
        account.id = newId();
        account.issuer = issuer.trimmed();
        account.label = label.trimmed();
        account.secret = base32Encode(f.secret->toByteArray());
        account.algorithm = f.algorithm == 2   ? QStringLiteral("SHA256")
                            : f.algorithm == 3 ? QStringLiteral("SHA512")
                                               : QStringLiteral("SHA1");
        account.digits = f.digits == 2 ? 8 : 6;
        // The period is always 30: nothing in the fields read here sets it.
        account.period = 30;
        account.type = f.type == 1 ? QStringLiteral("hotp") : QStringLiteral("totp");
        account.counter = static_cast<qint64>(f.counter); // 64-bit two's complement, as sent
        accounts.push_back(account);
    }
    return accounts;
}

} // namespace keywell
