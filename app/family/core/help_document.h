#pragma once

#include <QList>
#include <nlohmann/json.hpp>
#include <string_view>

namespace keywell {

// The topic objects of a help topics document: a bare array or {"topics": [...]}, read with the
// bounded reader (1 MiB, depth 32). Members that are not objects are skipped; text that is no
// such document gives none. The app reads it into plain objects, the service keeps member order.
QList<nlohmann::json> decodeHelpTopics(std::string_view text);
QList<nlohmann::ordered_json> decodeOrderedHelpTopics(std::string_view text);

} // namespace keywell
