/*
 * Reads an export file in two steps. First, contentOf classifies the bytes once: a JSON document,
 * else strict UTF-8 text, else raw bytes. Then either detect picks a format from that content, or
 * the forced format is used, and readAs passes the content to that format's reader. Both public
 * entry points refuse files over kMaxImportBytes before parsing, and both catch any
 * std::exception, so neither throws. readImport clears the accounts of every failed result, so a
 * failure never imports a partial list.
 */
#include "transfer/import_file.h"

#include "engine/utf8.h"
#include "transfer/readers.h"

#include <exception>
#include <nlohmann/json.hpp>

namespace keywell::transfer {

namespace {

using namespace detail;

// What a file's bytes are, read once: a JSON document, else text, else raw bytes.
struct Content {
    // Set only when the bytes start like JSON and parse within parseExportJson's limits.
    std::optional<Json> json;
    // Set only when there is no JSON and the bytes are valid UTF-8. Both fields empty means raw
    // binary bytes.
    std::optional<QString> text;
};

// Leading spaces, tabs, CR and LF are skipped, and the first other byte decides. An empty or
// all-blank file, or one starting with a JSON scalar, is never parsed as JSON.
bool startsLikeJson(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
            continue;
        return c == '{' || c == '[';
    }
    return false;
}

Content contentOf(QByteArrayView bytes) {
    Content content;
    // A UTF-8 byte order mark (Windows editors) is not part of the document.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes = bytes.sliced(3);
    // A file that starts with "{" but fails to parse falls through to the text check below, so it
    // may still be read as text.
    if (startsLikeJson(bytes))
        content.json = parseExportJson(bytes);
    if (!content.json) {
        if (auto text = decodeUtf8Strict(bytes))
            content.text = std::move(*text);
    }
    return content;
}

// The first passing test wins, so a document that satisfies several checks is taken as the
// earliest of them. Only Aegis and 2FAS report encryption from the document itself.
std::optional<DetectedFormat> detectJson(const Json& document) {
    if (looksLikeAegis(document))
        return DetectedFormat{ImportFormat::Aegis, aegisEncrypted(document)};
    if (looksLikeTwoFas(document))
        return DetectedFormat{ImportFormat::TwoFas, twoFasEncrypted(document)};
    if (looksLikeAuthenticatorPro(document))
        return DetectedFormat{ImportFormat::AuthenticatorPro, false};
    if (looksLikeFreeOtpPlus(document))
        return DetectedFormat{ImportFormat::FreeOtpPlus, false};
    if (looksLikeBitwarden(document))
        return DetectedFormat{ImportFormat::Bitwarden, false};
    if (looksLikeProton(document))
        return DetectedFormat{ImportFormat::Proton, false};
    if (looksLikeSteamMaFile(document))
        return DetectedFormat{ImportFormat::SteamMaFile, false};
    // Reported as not encrypted, because readAs answers such a document with Unsupported instead
    // of asking for a password.
    if (looksLikeEnteEncrypted(document))
        return DetectedFormat{ImportFormat::EnteAuth, false};
    if (looksLikeAndOtp(document))
        return DetectedFormat{ImportFormat::AndOtp, false};
    return std::nullopt;
}

std::optional<DetectedFormat> detect(QByteArrayView bytes, const Content& content) {
    // Tested on the raw bytes before any content test, so this format is found whatever contentOf
    // made of the file.
    if (looksLikeAuthenticatorProEncrypted(bytes))
        return DetectedFormat{ImportFormat::AuthenticatorPro, true};
    // Once the bytes parsed as JSON, the text tests are never tried, and a JSON document that no
    // check recognises gives none.
    if (content.json)
        return detectJson(*content.json);
    if (content.text) {
        // Order matters: a text file is taken as Bitwarden CSV first, then an Ente list, and only
        // then as a plain otpauth list.
        if (looksLikeBitwardenCsv(*content.text))
            return DetectedFormat{ImportFormat::Bitwarden, false};
        if (looksLikeEnteList(*content.text))
            return DetectedFormat{ImportFormat::EnteAuth, false};
        if (looksLikeOtpauthList(*content.text))
            return DetectedFormat{ImportFormat::OtpauthList, false};
        return std::nullopt;
    }
    // Bytes that are neither JSON nor text: andOTP's encrypted backup has no marker of its own.
    if (looksLikeAndOtpEncrypted(bytes))
        return DetectedFormat{ImportFormat::AndOtp, true};
    return std::nullopt;
}

// Used when a forced or detected format meets content of the wrong kind, for example text forced
// as Aegis.
ImportResult notThisFormat(ImportFormat format) {
    return failure(
        ImportError::Damaged, format, false,
        QStringLiteral("this is not a %1 export, or it is damaged").arg(importFormatTitle(format)));
}

// The file read as `format`, whatever its content said.
ImportResult readAs(ImportFormat format, QByteArrayView bytes, const Content& content,
                    const Password& password) {
    // Null when the bytes did not parse as JSON, so each case below can test for JSON with one
    // pointer check.
    const Json* json = content.json ? &*content.json : nullptr;
    switch (format) {
    case ImportFormat::Aegis:
        return json ? readAegis(*json, password) : notThisFormat(format);
    case ImportFormat::TwoFas:
        return json ? readTwoFas(*json, password) : notThisFormat(format);
    case ImportFormat::AndOtp:
        if (json)
            return readAndOtp(*json);
        // andOTP's plain export is JSON. Its encrypted form is read only from bytes that are
        // neither JSON nor UTF-8 text.
        return content.text ? notThisFormat(format) : readAndOtpEncrypted(bytes, password);
    case ImportFormat::Bitwarden:
        if (json)
            return readBitwarden(*json);
        return content.text ? readBitwardenCsv(*content.text) : notThisFormat(format);
    case ImportFormat::EnteAuth:
        // Failed as Unsupported with encrypted set, so no password prompt follows.
        if (json && looksLikeEnteEncrypted(*json))
            return failure(ImportError::Unsupported, format, true,
                           QStringLiteral("an encrypted Ente Auth export: export again as "
                                          "plain text"));
        // A plain Ente export is read as a list of setup links, tagged with EnteAuth.
        return content.text ? readOtpauthList(*content.text, format) : notThisFormat(format);
    case ImportFormat::OtpauthList:
        return content.text ? readOtpauthList(*content.text, format) : notThisFormat(format);
    case ImportFormat::FreeOtpPlus:
        return json ? readFreeOtpPlus(*json) : notThisFormat(format);
    case ImportFormat::Proton:
        return json ? readProton(*json) : notThisFormat(format);
    case ImportFormat::AuthenticatorPro:
        // The encrypted check comes first here too, so a forced format still reads encrypted bytes
        // correctly.
        if (looksLikeAuthenticatorProEncrypted(bytes))
            return readAuthenticatorProEncrypted(bytes, password);
        return json ? readAuthenticatorPro(*json) : notThisFormat(format);
    case ImportFormat::SteamMaFile:
        return json ? readSteamMaFile(*json) : notThisFormat(format);
    }
    // Reached only for a value outside the enumeration.
    return notThisFormat(format);
}

} // namespace

std::optional<DetectedFormat> detectFormat(QByteArrayView bytes) {
    // The size is checked before contentOf, so an oversized file is never parsed.
    if (bytes.size() > kMaxImportBytes)
        return std::nullopt;
    try {
        // Content is classified here only to detect; readImport classifies again for itself.
        return detect(bytes, contentOf(bytes));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

ImportResult readImport(QByteArrayView bytes, const std::optional<QString>& password,
                        std::optional<ImportFormat> forced) {
    ImportResult result;
    if (bytes.size() > kMaxImportBytes) {
        result.error = ImportError::NotRecognised;
        result.detail = QStringLiteral("the file is larger than any export (over 64 MiB)");
        return result;
    }
    try {
        const Content content = contentOf(bytes);
        std::optional<ImportFormat> format = forced;
        // A forced format skips detection entirely. Wrong content then fails in readAs as Damaged,
        // not as NotRecognised.
        if (!format) {
            const std::optional<DetectedFormat> found = detect(bytes, content);
            if (!found) {
                result.error = ImportError::NotRecognised;
                result.detail = QStringLiteral("not an export of any app this one reads");
                return result;
            }
            format = found->format;
        }
        result = readAs(*format, bytes, content, password);
    } catch (const std::exception&) {
        // A derivation refused its parameters or ran out of memory: the file cannot be read.
        result = ImportResult{};
        result.error = ImportError::Damaged;
        result.detail = QStringLiteral("the file's encryption parameters cannot be used");
    }
    // A reader may have gathered accounts before failing. They are dropped here so that any error
    // imports nothing.
    if (result.error != ImportError::None)
        result.accounts.clear();
    return result;
}

QString importErrorText(ImportError error) {
    switch (error) {
    case ImportError::None:
        // None breaks out and gives the empty string below.
        break;
    case ImportError::PasswordNeeded:
        return QStringLiteral("This file is protected with a password.");
    case ImportError::WrongPassword:
        return QStringLiteral("Wrong password");
    case ImportError::NotRecognised:
        return QStringLiteral("This file is not an export that can be imported here.");
    case ImportError::Damaged:
        // Deliberately ends without a name: the caller appends the format's title, for example "
        // Aegis".
        return QStringLiteral("This file is damaged or is not an export from");
    case ImportError::Unsupported:
        return QStringLiteral("This export cannot be read here; export it without a password.");
    }
    return QString();
}

} // namespace keywell::transfer
