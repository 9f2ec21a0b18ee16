/*
 * Parses a request body under fixed limits (depth 32, 64 KiB, 4096 values) and keeps it only when
 * the whole document is one JSON object.
 */
#include "service/request_json.h"

#include "json/bounded_json.h"

namespace keywell::service {

std::optional<nlohmann::ordered_json> parseRequestObject(const QByteArray& body) {
    static constexpr JsonLimits limits{.maxDepth = 32, .maxBytes = 64 * 1024, .maxValues = 4096};
    auto json = parseBoundedOrderedJson(std::string_view(body.constData(), body.size()), limits);
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

} // namespace keywell::service
