/*
 * Walks one Protocol Buffers message level: each key varint gives a field number (key >> 3) and a
 * wire type (key & 7), and the wire type decides how far to read.
 */
#include "engine/wire_fields.h"

namespace keywell::wire {

namespace {

// Reads a varint from position `at`: low 7-bit group first, ending after a byte with a clear top
// bit or at the end of the input.
quint64 readVarint(QByteArrayView message, qsizetype& at) {
    quint64 value = 0;
    int shift = 0;
    // 0x96 0x01 gives 0x16 | 1 << 7 = 150; a last byte with its top bit set ends at the input's
    // end instead.
    while (at < message.size()) {
        const auto byte = static_cast<quint8>(message[at++]);
        if (shift < 64)
            value |= static_cast<quint64>(byte & 0x7F) << shift;
        shift += 7;
        if ((byte & 0x80) == 0)
            break;
    }
    return value;
}

} // namespace

std::vector<Field> fields(QByteArrayView message) {
    std::vector<Field> result;
    qsizetype at = 0;
    while (at < message.size()) {
        const quint64 key = readVarint(message, at);
        const quint64 number = key >> 3;
        switch (key & 7) {
        case 0:
            result.push_back(Field{number, readVarint(message, at), std::nullopt});
            break;
        case 2: {
            const quint64 length = readVarint(message, at);
            const auto remaining = static_cast<quint64>(message.size() - at);
            // Compared as unsigned 64-bit, so a huge length cannot wrap in the qsizetype cast.
            if (length > remaining)
                return result;
            const auto size = static_cast<qsizetype>(length);
            result.push_back(Field{number, 0, message.sliced(at, size)});
            at += size;
            break;
        }
        case 1:
            // A fixed-size field cut short by the end of the input just moves the position to the
            // end.
            at += std::min<qsizetype>(8, message.size() - at);
            break;
        case 5:
            at += std::min<qsizetype>(4, message.size() - at);
            break;
        default:
            return result;
        }
    }
    return result;
}

} // namespace keywell::wire
