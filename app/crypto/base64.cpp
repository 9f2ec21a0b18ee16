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
    return readBase64(QByteArrayView(ascii));
}

std::optional<Base64Reading> readBase64(QByteArrayView text) {
    // Qt refuses foreign characters (bytes beyond ASCII included) and misplaced padding; it
    // accepts a text without its padding and ignores the unused bits of the last character.
    QByteArray::FromBase64Result decoded = QByteArray::fromBase64Encoding(
        QByteArray::fromRawData(text.data(), text.size()),
        QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // Every group of four before the last decodes to three bytes with no bits to spare, so the
    // text is canonical when it is padded to full groups and its last group encodes again the
    // same.
    const QByteArray& bytes = decoded.decoded;
    const qsizetype groups = (bytes.size() + 2) / 3;
    bool canonical = text.size() == groups * 4;
    if (canonical && groups > 0)
        canonical = bytes.sliced((groups - 1) * 3).toBase64() == text.last(4);
    return Base64Reading{std::move(decoded.decoded), canonical};
}

std::optional<QByteArray> base64Decode(const QString& text) {
    std::optional<Base64Reading> reading = readBase64(text);
    if (!reading || !reading->canonical)
        return std::nullopt;
    return std::move(reading->bytes);
}

} // namespace keywell::crypto
