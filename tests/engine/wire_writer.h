/*
 * Builds Protocol Buffers bytes for tests. varint writes seven bits per byte, lowest group first,
 * and sets the high bit while more groups follow; for example 300 becomes 0xAC 0x02. key packs a
 * field number with a wire type, and the field helpers put a key before a varint value or before a
 * length and its bytes.
 */
#pragma once

// A tiny Protocol Buffers writer for building migration payloads in tests.

#include <QByteArray>
#include <QString>

namespace keywell::test {

inline QByteArray varint(quint64 value) {
    QByteArray out;
    // A do-while loop makes zero still write one 0x00 byte.
    do {
        quint8 byte = value & 0x7F;
        value >>= 7;
        if (value)
            byte |= 0x80;
        out.append(static_cast<char>(byte));
    } while (value);
    return out;
}

inline QByteArray key(quint64 number, int wireType) {
    // The wire type takes the low three bits, so field 1 with wire type 2 gives the key byte 0x0A.
    return varint(number << 3 | wireType);
}

inline QByteArray varintField(quint64 number, quint64 value) {
    return key(number, 0) + varint(value);
}

inline QByteArray bytesField(quint64 number, const QByteArray& bytes) {
    return key(number, 2) + varint(static_cast<quint64>(bytes.size())) + bytes;
}

// The text goes out as UTF-8 bytes in a length-delimited field.
inline QByteArray textField(quint64 number, const QString& text) {
    return bytesField(number, text.toUtf8());
}

} // namespace keywell::test
