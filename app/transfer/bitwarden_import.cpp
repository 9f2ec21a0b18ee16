// Bitwarden exports. JSON: {"encrypted": false, "items": [{"type": 1, "name", "login":
// {"username", "totp", ...}}, ...]}. CSV: a header row naming the columns ("name",
// "login_username", "login_totp", ...) and one row per item. The TOTP field holds an otpauth://
// link, Bitwarden's "steam://SECRET", or a bare Base32 secret (30 s, 6 digits, SHA1). Items
// without a TOTP field are passwords only and are passed over without a word. A password-protected
// JSON export ("encrypted": true) is Bitwarden's own encryption, which needs its account key.
#include "engine/otpauth_link.h"
#include "transfer/readers.h"

#include <nlohmann/json.hpp>
#include <utility>

namespace keywell::transfer::detail {

namespace {

// One item's TOTP field with the item's own names as the fallback.
void addTotp(Collector& collector, const QString& field, const QString& name,
             const QString& username) {
    const QString totp = field.trimmed();
    if (totp.startsWith(QLatin1String("otpauth://"), Qt::CaseInsensitive)) {
        OtpAuthReading link = readOtpAuth(totp);
        if (!link.account) {
            collector.skipEntry(
                link.problem != AccountProblem::None
                    ? accountProblemText(link.problem)
                    : QStringLiteral("the TOTP field is not a usable otpauth link"));
            return;
        }
        if (link.account->issuer.isEmpty())
            link.account->issuer = name.trimmed();
        if (link.account->label.isEmpty())
            link.account->label = username.trimmed();
        collector.addAccount(std::move(*link.account));
        return;
    }
    Entry entry;
    entry.issuer = name;
    entry.label = username;
    if (totp.startsWith(QLatin1String("steam://"), Qt::CaseInsensitive)) {
        entry.type = QStringLiteral("steam");
        entry.secret = totp.mid(8);
    } else {
        entry.secret = totp;
    }
    collector.add(entry);
}

// RFC 4180 rows: fields split at commas, quoted fields may hold commas, line breaks and doubled
// quotes; a line break is LF or CR LF.
QList<QStringList> csvRows(QStringView text) {
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false;
    bool any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < text.size() && text[i + 1] == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                field += c;
            }
            continue;
        }
        if (c == u'"') {
            quoted = true;
            any = true;
        } else if (c == u',') {
            row.append(std::exchange(field, QString()));
            any = true;
        } else if (c == u'\n' || c == u'\r') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            if (any || !field.isEmpty()) {
                row.append(std::exchange(field, QString()));
                rows.append(std::exchange(row, QStringList()));
            }
            any = false;
        } else {
            field += c;
            any = true;
        }
    }
    if (any || !field.isEmpty()) {
        row.append(field);
        rows.append(row);
    }
    return rows;
}

QStringList headerOf(QStringView text) {
    const qsizetype end = text.indexOf(u'\n');
    const QStringView first = (end < 0 ? text : text.first(end)).trimmed();
    const QList<QStringList> rows = csvRows(first);
    return rows.isEmpty() ? QStringList() : rows.front();
}

} // namespace

bool looksLikeBitwarden(const Json& document) {
    return document.is_object() && (arrayOf(document, "items") ||
                                    (document.contains("encrypted") && document.contains("data")));
}

ImportResult readBitwarden(const Json& document) {
    if (!looksLikeBitwarden(document))
        return failure(ImportError::Damaged, ImportFormat::Bitwarden, false,
                       QStringLiteral("this is not a Bitwarden JSON export"));
    if (document.value("encrypted", false) == true)
        return failure(ImportError::Unsupported, ImportFormat::Bitwarden, true,
                       QStringLiteral("a password-protected Bitwarden export: export again as "
                                      "\"JSON\" without encryption"));
    const Json* items = arrayOf(document, "items");
    if (!items)
        return failure(ImportError::Damaged, ImportFormat::Bitwarden, false,
                       QStringLiteral("the export has no list of items"));
    Collector collector;
    for (const Json& item : *items) {
        const Json* login = objectOf(item, "login");
        if (!login)
            continue;
        const QString totp = textOf(*login, "totp");
        if (totp.trimmed().isEmpty())
            continue;
        addTotp(collector, totp, textOf(item, "name"), textOf(*login, "username"));
    }
    return collector.finish(ImportFormat::Bitwarden, false);
}

bool looksLikeBitwardenCsv(QStringView text) {
    return headerOf(text).contains(QStringLiteral("login_totp"));
}

ImportResult readBitwardenCsv(QStringView text) {
    const QList<QStringList> rows = csvRows(text);
    const QStringList header = rows.isEmpty() ? QStringList() : rows.front();
    const qsizetype totpColumn = header.indexOf(QStringLiteral("login_totp"));
    if (totpColumn < 0)
        return failure(ImportError::Damaged, ImportFormat::Bitwarden, false,
                       QStringLiteral("the CSV file has no \"login_totp\" column"));
    const qsizetype nameColumn = header.indexOf(QStringLiteral("name"));
    const qsizetype userColumn = header.indexOf(QStringLiteral("login_username"));
    Collector collector;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const QStringList& row = rows[i];
        const QString totp = row.value(totpColumn);
        if (totp.trimmed().isEmpty())
            continue;
        addTotp(collector, totp, nameColumn < 0 ? QString() : row.value(nameColumn),
                userColumn < 0 ? QString() : row.value(userColumn));
    }
    return collector.finish(ImportFormat::Bitwarden, false);
}

} // namespace keywell::transfer::detail
