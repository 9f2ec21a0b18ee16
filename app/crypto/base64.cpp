#include "crypto/base64.h"

#include <algorithm>
#include <utility>

namespace keywell::crypto {

QString base64Encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

std::optional<Base64Reading> readBase64(const QString& text) {
    // Qt reads Latin-1 bytes; anything beyond ASCII is outside the alphabet anyway.
    if (std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() > 0x7F; }))
        return std::nullopt;
    const QByteArray ascii = text.toLatin1();
    // Qt refuses foreign characters and misplaced padding; it accepts a text without its padding
    // and ignores the unused bits of the last character, which encoding the bytes again finds.
    const QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        ascii, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return Base64Reading{decoded.decoded, decoded.decoded.toBase64() == ascii};
}

std::optional<QByteArray> base64Decode(const QString& text) {
    std::optional<Base64Reading> reading = readBase64(text);
    if (!reading || !reading->canonical)
        return std::nullopt;
    return std::move(reading->bytes);
}

} // namespace keywell::crypto
