// "Date" headers come from whatever answers at a pairing's server.
#include "platform/http_date_parse.h"

#include <QString>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString text =
        QString::fromLatin1(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    if (const auto date = keywell::HttpDateParse::tryParse(text)) {
        if (!date->isValid())
            __builtin_trap();
    }
    return 0;
}
