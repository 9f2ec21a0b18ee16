#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace keywell::crypto {

// Standard alphabet with "=" padding.
QString base64Encode(const QByteArray& bytes);

// A text read as Base64 (standard alphabet), and whether it is the one canonical text of its
// bytes: padded to a multiple of four, with the unused low bits of its last character zero. A
// text that is not canonical was not written by base64Encode; changing the last character of a
// canonical text can leave the bytes as they were and only make the text non-canonical.
struct Base64Reading {
    QByteArray bytes;
    bool canonical = false;
};
// None for a character outside the alphabet, white space or padding in the wrong place.
std::optional<Base64Reading> readBase64(const QString& text);
// The same for text held as bytes (a member of a file), read in place without copies of it.
std::optional<Base64Reading> readBase64(QByteArrayView text);

// Strict decoding: the bytes of a canonical text only.
std::optional<QByteArray> base64Decode(const QString& text);

} // namespace keywell::crypto
