// Pairing links come from scanned QR codes and pasted text.
#include "store/pair_link.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto link = keywell::parsePairLink(text)) {
        // Whatever is accepted names a server and a token.
        if (link->server.isEmpty() || link->token.isEmpty())
            __builtin_trap();
    }
    return 0;
}
