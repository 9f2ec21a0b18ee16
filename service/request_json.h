#pragma once

#include <QByteArray>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell::service {

// A request body that is one JSON object within the limits of a request (far above any real
// one: a few short members), or none.
std::optional<nlohmann::ordered_json> parseRequestObject(const QByteArray& body);

} // namespace keywell::service
