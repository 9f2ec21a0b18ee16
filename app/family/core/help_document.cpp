/*
 * Reads help topic documents with the bounded JSON reader, capped at 1 MiB and depth 32. One
 * template serves both the plain and the member-order-keeping JSON types, so both decoders accept
 * the same documents.
 */
#include "family/core/help_document.h"

#include "json/bounded_json.h"

namespace keywell {

namespace {

JsonLimits topicsLimits() {
    JsonLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    return limits;
}

template <typename Json> QList<Json> topicsOf(const std::optional<Json>& document) {
    QList<Json> topics;
    if (!document)
        return topics;
    const Json* list = &*document;
    // An object without "topics", or whose "topics" is not an array, gives an empty list, just
    // like unparsable text.
    if (document->is_object()) {
        const auto found = document->find("topics");
        if (found == document->end())
            return topics;
        list = &*found;
    }
    if (!list->is_array())
        return topics;
    for (const Json& element : *list) {
        if (element.is_object())
            topics.append(element);
    }
    return topics;
}

} // namespace

QList<nlohmann::json> decodeHelpTopics(std::string_view text) {
    return topicsOf(parseBoundedJson(text, topicsLimits()));
}

QList<nlohmann::ordered_json> decodeOrderedHelpTopics(std::string_view text) {
    return topicsOf(parseBoundedOrderedJson(text, topicsLimits()));
}

} // namespace keywell
