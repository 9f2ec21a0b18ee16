#pragma once

#include "engine/otp_account.h"

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

namespace keywell {

// Reads an "otpauth-migration://...?data=..." link (Google Authenticator's export) into new
// accounts with fresh ids, in payload order. Empty when the text is not such a link, its data is
// not Base64, or a name or issuer is not valid UTF-8; accounts without a secret are skipped, and
// a cut or damaged payload gives the accounts read before the damage. Never throws.
std::vector<OtpAccount> parseGoogleMigration(const QString& text);

// The lenient Base64 of migration data: percent-escapes decoded, the URL-safe "-" and "_" taken
// as "+" and "/", missing "=" padding supplied. None when it still is not Base64.
std::optional<QByteArray> decodeMigrationBase64(const QString& text);

} // namespace keywell
