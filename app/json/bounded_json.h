#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace keywell {

// Limits for one document read from outside. The defaults suit small documents (replies,
// requests, links); readers of larger ones raise maxBytes and maxValues to fit their use.
struct JsonLimits {
    // Nesting of arrays and objects. Far above any real document, far below any stack risk:
    // the library's copies and dumps recurse once per level.
    int maxDepth = 128;
    // Length of the text in bytes.
    std::size_t maxBytes = 1 << 20;
    // Every value counts once (scalars, arrays, objects) and every object key once.
    std::size_t maxValues = 100000;
};

// The document in `text`, or nothing when it is not one complete JSON value (trailing white
// space allowed) or breaks a limit. Linear in the text: objects are built with a hashed key
// check, so many members cost no more than many array elements. A repeated key keeps its first
// place and takes the last value, as nlohmann's own parser does.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text,
                                               const JsonLimits& limits = {});

// The same, keeping members in document order, for the formats whose member order is part of
// them (stored accounts, the backup envelope).
std::optional<nlohmann::ordered_json> parseBoundedOrderedJson(std::string_view text,
                                                              const JsonLimits& limits = {});

} // namespace keywell
