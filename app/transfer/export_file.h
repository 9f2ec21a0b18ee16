#pragma once

#include "engine/otp_account.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace keywell::transfer {

// The files this app writes for other apps.
enum class ExportFormat {
    AegisEncrypted, // Aegis vault, sealed with a password (scrypt + AES-256-GCM)
    AegisPlain,     // Aegis vault in plain JSON: every secret in the clear
    OtpauthList,    // one otpauth:// link a line: every secret in the clear
};

// The name on the command line: "aegis", "aegis-plain", "otpauth".
QString exportFormatName(ExportFormat format);
// The format of a command-line name (case ignored); none for any other name.
std::optional<ExportFormat> exportFormatFromName(const QString& name);
// True when the file holds the secrets in the clear (the user is warned first).
bool exportIsPlain(ExportFormat format);

// The setup link of one account, as other apps and this app's own reader take it back: digits,
// period and algorithm always, the counter for HOTP, type "steam" for a Steam account. The
// issuer goes both before the ":" of the label and in the "issuer" parameter; the label keeps a
// ":" of its own.
QString otpauthLink(const OtpAccount& account);

// A text file of setup links, one a line, in the given order.
QByteArray writeOtpauthList(const std::vector<OtpAccount>& accounts);

// An Aegis vault (version 1, database version 3) in plain JSON.
QByteArray writeAegisPlain(const std::vector<OtpAccount>& accounts);

// An Aegis vault sealed with `password`: a fresh 32-byte master key seals the database
// (AES-256-GCM, fresh nonce); one password slot seals the master key under
// scrypt(password, fresh 32-byte salt, n = 32768, r = 8, p = 1), as Aegis itself writes.
// Slow (the key derivation: a fraction of a second). Throws std::runtime_error when the
// system's random source or the cipher fails.
QByteArray writeAegisVault(const std::vector<OtpAccount>& accounts, const QString& password);

// The file of `format`; the password is used only for AegisEncrypted.
QByteArray writeExport(ExportFormat format, const std::vector<OtpAccount>& accounts,
                       const QString& password = {});

} // namespace keywell::transfer
