#pragma once

// The format readers behind readImport, one file each. A reader is given the file as its format
// stands (a JSON document, text or bytes) and the password when one was given; it never throws.
// "looksLike..." tells detectFormat whether a document is that app's; "...Encrypted" whether it
// needs a password.

#include "transfer/import_support.h"

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace keywell::transfer::detail {

using Password = std::optional<QString>;

bool looksLikeAegis(const Json& document);
bool aegisEncrypted(const Json& document);
ImportResult readAegis(const Json& document, const Password& password);

bool looksLikeTwoFas(const Json& document);
bool twoFasEncrypted(const Json& document);
ImportResult readTwoFas(const Json& document, const Password& password);

bool looksLikeAndOtp(const Json& document);
ImportResult readAndOtp(const Json& document);
// The encrypted ".bin": no marker of its own, so it is taken by its shape.
bool looksLikeAndOtpEncrypted(QByteArrayView bytes);
ImportResult readAndOtpEncrypted(QByteArrayView bytes, const Password& password);

bool looksLikeBitwarden(const Json& document);
ImportResult readBitwarden(const Json& document);
bool looksLikeBitwardenCsv(QStringView text);
ImportResult readBitwardenCsv(QStringView text);

bool looksLikeFreeOtpPlus(const Json& document);
ImportResult readFreeOtpPlus(const Json& document);

bool looksLikeProton(const Json& document);
ImportResult readProton(const Json& document);

bool looksLikeAuthenticatorPro(const Json& document);
ImportResult readAuthenticatorPro(const Json& document);
bool looksLikeAuthenticatorProEncrypted(QByteArrayView bytes);
ImportResult readAuthenticatorProEncrypted(QByteArrayView bytes, const Password& password);

bool looksLikeSteamMaFile(const Json& document);
ImportResult readSteamMaFile(const Json& document);

// Ente Auth's export is such a list too, with a "codeDisplay" parameter on each link.
bool looksLikeEnteEncrypted(const Json& document);
bool looksLikeOtpauthList(QStringView text);
bool looksLikeEnteList(QStringView text);
ImportResult readOtpauthList(QStringView text, ImportFormat format);

} // namespace keywell::transfer::detail
