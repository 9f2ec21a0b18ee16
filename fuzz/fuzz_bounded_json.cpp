// The bounded JSON reader on any bytes: never crashes, and whatever it accepts is exactly what
// the library's own parser reads from the same text.
#include "json/bounded_json.h"
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    JsonLimits limits;
    limits.maxDepth = 64;
    limits.maxValues = 10000;
    const auto plain = parseBoundedJson(text, limits);
    const auto ordered = parseBoundedOrderedJson(text, limits);
    if (plain.has_value() != ordered.has_value())
        __builtin_trap();
    if (!plain)
        return 0;
    // Within the limits the library's recursive parts are safe to run.
    if (*plain != nlohmann::json::parse(text))
        __builtin_trap();
    if (ordered->dump() != nlohmann::ordered_json::parse(text).dump())
        __builtin_trap();
    return 0;
}
