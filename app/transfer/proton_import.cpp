// Proton Authenticator exports: {"version": 1, "entries": [{"id", "content": {"uri", "entry_type"
// ("Totp" or "Steam"), "name"}, "note"}, ...]}. A Totp entry's "uri" is an otpauth:// link; a
// Steam entry's is "steam://SECRET" (or an otpauth link of type steam). "name" names the account
// when the link does not.
#include "engine/otpauth_link.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>

namespace keywell::transfer::detail {

bool looksLikeProton(const Json& document) {
    if (!document.is_object() || !document.contains("version"))
        return false;
    // The password-protected export seals the entries; its "content" is a string.
    if (arrayOf(document, "entries"))
        return true;
    return document.contains("salt") && optionalText(document, "content").has_value();
}

ImportResult readProton(const Json& document) {
    if (!looksLikeProton(document))
        return failure(ImportError::Damaged, ImportFormat::Proton, false,
                       QStringLiteral("this is not a Proton Authenticator export"));
    const Json* entries = arrayOf(document, "entries");
    if (!entries)
        return failure(ImportError::Unsupported, ImportFormat::Proton, true,
                       QStringLiteral("a password-protected Proton Authenticator export: export "
                                      "again without a password"));
    Collector collector;
    for (const Json& item : *entries) {
        const Json* content = objectOf(item, "content");
        const QString uri = content ? textOf(*content, "uri").trimmed() : QString();
        const QString name = content ? textOf(*content, "name") : QString();
        const bool steam =
            content &&
            textOf(*content, "entry_type").compare(QLatin1String("steam"), Qt::CaseInsensitive) ==
                0;
        if (uri.startsWith(QLatin1String("steam://"), Qt::CaseInsensitive)) {
            Entry entry;
            entry.type = QStringLiteral("steam");
            entry.issuer = QStringLiteral("Steam");
            entry.label = name;
            entry.secret = uri.mid(8);
            collector.add(entry);
            continue;
        }
        OtpAuthReading link = readOtpAuth(uri);
        if (!link.account) {
            collector.skipEntry(
                link.problem != AccountProblem::None
                    ? accountProblemText(link.problem)
                    : QStringLiteral("the entry's link is not a usable otpauth link"));
            continue;
        }
        if (steam && link.account->type != QLatin1String("steam")) {
            link.account->type = QStringLiteral("steam");
            link.account->digits = 5;
        }
        if (link.account->label.isEmpty() && link.account->issuer != name.trimmed())
            link.account->label = name.trimmed();
        collector.addAccount(std::move(*link.account));
    }
    return collector.finish(ImportFormat::Proton, false);
}

} // namespace keywell::transfer::detail
