// Text files of setup links, one per line: the plain list many apps export, and Ente Auth's
// export, whose links carry an extra "codeDisplay" parameter (its display settings, ignored).
// Blank lines and lines starting with "#" are passed over; a Google Authenticator migration link
// on a line gives all its accounts. A line that is no usable link is counted as left out.
#include "engine/google_migration.h"
#include "engine/otpauth_link.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

namespace {

bool isLinkLine(QStringView line) {
    return line.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive) ||
           line.startsWith(QLatin1String("otpauth-migration://"), Qt::CaseInsensitive);
}

} // namespace

bool looksLikeEnteEncrypted(const Json& document) {
    return document.is_object() && document.contains("encryptedData") &&
           document.contains("kdfParams");
}

bool looksLikeOtpauthList(QStringView text) {
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        // The first line that says something decides.
        return isLinkLine(line);
    }
    return false;
}

bool looksLikeEnteList(QStringView text) {
    return looksLikeOtpauthList(text) && text.contains(QLatin1String("codeDisplay="));
}

ImportResult readOtpauthList(QStringView text, ImportFormat format) {
    Collector collector;
    for (QStringView line : text.split(u'\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const QString link = line.toString();
        OtpAuthReading reading = readOtpAuth(link);
        if (reading.account) {
            collector.addAccount(std::move(*reading.account));
            continue;
        }
        if (reading.problem != AccountProblem::None) {
            collector.skipEntry(accountProblemText(reading.problem));
            continue;
        }
        std::vector<OtpAccount> migrated = parseGoogleMigration(link);
        if (migrated.empty()) {
            collector.skipEntry(QStringLiteral("not a usable otpauth link"));
            continue;
        }
        for (OtpAccount& account : migrated)
            collector.addAccount(std::move(account));
    }
    ImportResult result = collector.finish(format, false);
    if (result.accounts.empty() && result.skipped > 0) {
        // Nothing but lines that are no links: this file is not such a list.
        return failure(ImportError::Damaged, format, false, result.detail);
    }
    return result;
}

} // namespace keywell::transfer::detail
