#pragma once

#include <QByteArray>
#include <QString>
#include <stdexcept>

namespace keywell {

// A setup key that is not Base32. The message names the first offending character, so it is for
// logic and tests only: never show or print it, it carries part of a secret.
class Base32FormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Upper-cases the text and removes every Unicode white-space character, "=" and "-", so that a key
// typed in groups, in lower case or with padding reads the same as its clean form.
QString normalizeSecret(const QString& text);

// Decodes a setup key (normalised first). Leftover bits below a whole byte are dropped. Throws
// Base32FormatError "empty key" or "bad key character " followed by the first character outside
// the RFC 4648 alphabet.
QByteArray base32Decode(const QString& text);

// RFC 4648 Base32, upper case, without "=" padding.
QString base32Encode(const QByteArray& bytes);

// True when the text decodes to at least 10 bytes (80 bits); never throws.
bool validSecret(const QString& text);

} // namespace keywell
