/*
 * Keeps one table pairing each import format with its command-line name and its display title.
 * Every lookup here reads that table, and allImportFormats lists the formats in table order.
 */
#include "transfer/import_format.h"

namespace keywell::transfer {

namespace {

struct Names {
    ImportFormat format;
    const char* name;
    const char* title;
};

constexpr Names kNames[] = {
    {ImportFormat::Aegis, "aegis", "Aegis"},
    {ImportFormat::TwoFas, "2fas", "2FAS"},
    {ImportFormat::AndOtp, "andotp", "andOTP"},
    {ImportFormat::Bitwarden, "bitwarden", "Bitwarden"},
    {ImportFormat::EnteAuth, "ente", "Ente Auth"},
    {ImportFormat::FreeOtpPlus, "freeotp-plus", "FreeOTP+"},
    {ImportFormat::Proton, "proton", "Proton Authenticator"},
    {ImportFormat::AuthenticatorPro, "authenticator-pro", "Authenticator Pro"},
    {ImportFormat::SteamMaFile, "steam", "Steam"},
    {ImportFormat::OtpauthList, "otpauth", "otpauth://"},
};

// A format missing from the table gets the first row's name and title.
const Names& namesOf(ImportFormat format) {
    for (const Names& names : kNames) {
        if (names.format == format)
            return names;
    }
    return kNames[0];
}

} // namespace

const QList<ImportFormat>& allImportFormats() {
    // Built once on the first call; the static initialization is thread-safe, and every caller
    // shares the same list by reference.
    static const QList<ImportFormat> formats = [] {
        QList<ImportFormat> list;
        for (const Names& names : kNames)
            list.append(names.format);
        return list;
    }();
    return formats;
}

QString importFormatName(ImportFormat format) {
    return QString::fromLatin1(namesOf(format).name);
}

QString importFormatTitle(ImportFormat format) {
    return QString::fromLatin1(namesOf(format).title);
}

std::optional<ImportFormat> importFormatFromName(const QString& name) {
    // The name is trimmed and lower-cased, so " FreeOTP+ " works. The two aliases are tested
    // before the table's names.
    const QString wanted = name.trimmed().toLower();
    if (wanted == QLatin1String("freeotp+"))
        return ImportFormat::FreeOtpPlus;
    if (wanted == QLatin1String("stratum"))
        return ImportFormat::AuthenticatorPro;
    for (const Names& names : kNames) {
        if (wanted == QLatin1String(names.name))
            return names.format;
    }
    return std::nullopt;
}

} // namespace keywell::transfer
