#include "crypto/base64.h"

#include <array>

namespace keywell::crypto {

namespace {

constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each alphabet character, -1 for everything else.
constexpr std::array<int, 128> decodingTable() {
    std::array<int, 128> table{};
    for (int& value : table)
        value = -1;
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(alphabet[i])] = i;
    return table;
}

constexpr std::array<int, 128> values = decodingTable();

int valueOf(QChar c) {
    return c.unicode() < 128 ? values[c.unicode()] : -1;
}

} // namespace

QString base64Encode(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64());
}

// Exactly the canonical form: length a multiple of four, at most two "=" at the very end, and
// the unused low bits of the last character zero, so that each byte string has one text only
// and a changed character never decodes to the same bytes.
std::optional<QByteArray> base64Decode(const QString& text) {
    const qsizetype length = text.size();
    if (length % 4 != 0)
        return std::nullopt;
    qsizetype padding = 0;
    if (length > 0 && text.at(length - 1) == u'=')
        padding = (length > 1 && text.at(length - 2) == u'=') ? 2 : 1;

    QByteArray bytes;
    bytes.reserve(length / 4 * 3);
    quint32 buffer = 0;
    int bits = 0;
    for (qsizetype i = 0; i < length - padding; ++i) {
        const int value = valueOf(text.at(i));
        if (value < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<quint32>(value);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            bytes.append(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    if (bits > 0 && (buffer & ((1u << bits) - 1)) != 0)
        return std::nullopt;
    return bytes;
}

} // namespace keywell::crypto
