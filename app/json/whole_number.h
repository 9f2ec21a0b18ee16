#pragma once

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

namespace keywell {

// A JSON number as a whole number: any fraction dropped (toward zero), a value beyond 64 bits
// held at the nearer end. None for anything that is not a number. Callers narrow the result to
// their own range.
std::optional<std::int64_t> jsonWholeNumber(const nlohmann::json& value);
std::optional<std::int64_t> jsonWholeNumber(const nlohmann::ordered_json& value);

} // namespace keywell
