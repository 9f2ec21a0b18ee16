/*
 * Reads and writes RFC 4648 Base32 setup keys. Input is normalised, then fed five bits at a time
 * into a bit buffer that yields a byte whenever eight bits are pending. Encoding runs the same
 * kind of buffer the other way, eight bits in and five out.
 */
#include "engine/base32.h"

namespace keywell {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
constexpr qsizetype kMinimumSecretBytes = 10;

int alphabetValue(char16_t c) {
    // Upper case only; normalizeSecret upper-cases the text before this is consulted.
    if (c >= u'A' && c <= u'Z')
        return c - u'A';
    if (c >= u'2' && c <= u'7')
        return 26 + (c - u'2');
    return -1;
}

} // namespace

QString normalizeSecret(const QString& text) {
    const QString upper = text.toUpper();
    QString result;
    result.reserve(upper.size());
    for (QChar c : upper) {
        // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp) and the white-space controls.
        if (c.isSpace() || c == u'=' || c == u'-')
            continue;
        result.append(c);
    }
    return result;
}

QByteArray base32Decode(const QString& text) {
    const QString normal = normalizeSecret(text);
    if (normal.isEmpty())
        throw Base32FormatError("empty key");
    QByteArray bytes;
    bytes.reserve(normal.size() * 5 / 8);
    quint32 buffer = 0;
    int pending = 0;
    for (qsizetype i = 0; i < normal.size(); ++i) {
        const int value = alphabetValue(normal.at(i).unicode());
        if (value < 0) {
            // Name the whole character, also when it lies outside the basic plane.
            const qsizetype width = normal.at(i).isHighSurrogate() && i + 1 < normal.size() ? 2 : 1;
            throw Base32FormatError("bad key character " + normal.mid(i, width).toStdString());
        }
        // Example: "MY" gives 12 then 24; after Y ten bits are pending, the top eight make 0x66,
        // and the last two zero bits are later dropped.
        buffer = (buffer << 5) | static_cast<quint32>(value);
        pending += 5;
        if (pending >= 8) {
            pending -= 8;
            bytes.append(static_cast<char>((buffer >> pending) & 0xFF));
        }
        // Masking keeps the buffer below 128 before each shift, so the 32-bit buffer never
        // overflows.
        buffer &= (1u << pending) - 1; // only the pending bits matter from here on
    }
    return bytes;
}

QString base32Encode(const QByteArray& bytes) {
    QString text;
    text.reserve((bytes.size() * 8 + 4) / 5);
    quint32 buffer = 0;
    int count = 0;
    for (char byte : bytes) {
        buffer = (buffer << 8) | static_cast<quint8>(byte);
        count += 8;
        while (count >= 5) {
            count -= 5;
            text.append(QLatin1Char(kAlphabet[(buffer >> count) & 0x1F]));
        }
        buffer &= (1u << count) - 1;
    }
    // Example: 0x66 emits 'M' from its top five bits, leaving the three bits 110, which are
    // shifted left by two to give 'Y'.
    if (count > 0)
        text.append(QLatin1Char(kAlphabet[(buffer << (5 - count)) & 0x1F]));
    return text;
}

bool validSecret(const QString& text) {
    try {
        // Ten bytes take at least 16 Base32 characters.
        return base32Decode(text).size() >= kMinimumSecretBytes;
    } catch (const Base32FormatError&) {
        return false;
    }
}

} // namespace keywell
