#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace keywell::transfer {

// The apps whose export files can be imported.
enum class ImportFormat {
    Aegis,            // Aegis vault export, plain or encrypted
    TwoFas,           // 2FAS ".2fas" backup, plain or encrypted
    AndOtp,           // andOTP JSON, or its encrypted ".bin"
    Bitwarden,        // Bitwarden JSON or CSV export (the TOTP field of each login)
    EnteAuth,         // Ente Auth plain text export
    FreeOtpPlus,      // FreeOTP+ JSON
    Proton,           // Proton Authenticator JSON
    AuthenticatorPro, // Authenticator Pro / Stratum backup, plain or encrypted
    SteamMaFile,      // Steam Desktop Authenticator ".maFile"
    OtpauthList,      // a text file of otpauth:// links
};

// Every format, in the order above.
const QList<ImportFormat>& allImportFormats();

// The name on the command line ("aegis", "2fas", "andotp", "bitwarden", "ente", "freeotp-plus",
// "proton", "authenticator-pro", "steam", "otpauth").
QString importFormatName(ImportFormat format);
// The format of a command-line name (case ignored; "freeotp+" and "stratum" are taken too).
std::optional<ImportFormat> importFormatFromName(const QString& name);
// The app's own name, as people know it ("Aegis", "2FAS", ...): the same in every language.
QString importFormatTitle(ImportFormat format);

} // namespace keywell::transfer
