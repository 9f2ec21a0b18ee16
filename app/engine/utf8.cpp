/*
 * Checks UTF-8 byte by byte before handing it to QString::fromUtf8, so decoding happens only on
 * input with no invalid sequence.
 */
#include "engine/utf8.h"

namespace keywell {

namespace {

bool validUtf8(QByteArrayView bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    qsizetype i = 0;
    while (i < size) {
        const unsigned char lead = p[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        // C3 A9 gives 0xE9, at least 0x80 and so valid; C0 80 gives 0, below 0x80, and is
        // overlong.
        if ((lead & 0xE0) == 0xC0) {
            length = 2, code = lead & 0x1F, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3, code = lead & 0x0F, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4, code = lead & 0x07, minimum = 0x10000;
        } else {
            return false; // a continuation byte without a lead, or 0xF8..0xFF
        }
        if (size - i < length)
            return false;
        for (int k = 1; k < length; ++k) {
            if ((p[i + k] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i + k] & 0x3F);
        }
        // ED A0 80 gives the surrogate 0xD800 and F4 90 80 80 gives 0x110000; leads F5 to F7 pass
        // the mask but always exceed 0x10FFFF.
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

} // namespace

std::optional<QString> decodeUtf8Strict(QByteArrayView bytes) {
    if (!validUtf8(bytes))
        return std::nullopt;
    return QString::fromUtf8(bytes);
}

} // namespace keywell
