/*
 * Turns a JSON number of either document type into a 64-bit whole number; both public overloads
 * share one template that clamps rather than overflows.
 */
#include "json/whole_number.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

template <typename Json> std::optional<std::int64_t> wholeNumberOf(const Json& value) {
    constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int64_t>::max();
    if (value.is_number_unsigned()) {
        const auto n = value.template get<std::uint64_t>();
        // An unsigned value above the signed maximum, such as 2^64 - 1, becomes
        // 9223372036854775807.
        return n > static_cast<std::uint64_t>(high) ? high : static_cast<std::int64_t>(n);
    }
    if (value.is_number_integer())
        return value.template get<std::int64_t>();
    if (!value.is_number_float())
        return std::nullopt;
    // Truncation goes toward zero: -2.7 becomes -2 and 3.9 becomes 3. An infinity falls to one of
    // the clamps below.
    const double n = std::trunc(value.template get<double>());
    if (std::isnan(n))
        return std::nullopt;
    // 2^63 is exact as a double where the largest 64-bit value is not.
    if (n >= std::ldexp(1.0, 63))
        return high;
    // -2^63 is exact as a double, so this bound is compared directly.
    if (n <= static_cast<double>(low))
        return low;
    return static_cast<std::int64_t>(n);
}

} // namespace

std::optional<std::int64_t> jsonWholeNumber(const nlohmann::json& value) {
    return wholeNumberOf(value);
}

std::optional<std::int64_t> jsonWholeNumber(const nlohmann::ordered_json& value) {
    return wholeNumberOf(value);
}

} // namespace keywell
