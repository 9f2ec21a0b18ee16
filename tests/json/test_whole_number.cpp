/*
 * Checks jsonWholeNumber on both json flavours. Numbers are truncated toward zero and clamped to
 * the int64 range, while strings, booleans, null and arrays give no value.
 */
#include "json/whole_number.h"
#include <gtest/gtest.h>
#include <limits>
#include <nlohmann/json.hpp>

namespace keywell {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

TEST(JsonWholeNumber, DropsFractionsHoldsTheEndsAndRefusesWhatIsNoNumber) {
    const struct {
        const char* text;
        std::optional<std::int64_t> expected;
    } cases[] = {
        {"0", 0},
        {"-17", -17},
        {"30.9", 30},
        {"-30.9", -30},
        {"1e3", 1000},
        {"9223372036854775807", kMax},
        {"-9223372036854775808", kMin},
        {"18446744073709551615", kMax}, // unsigned beyond 64-bit signed
        {"9.3e18", kMax},
        {"1e300", kMax},
        {"-1e300", kMin},
        {"\"30\"", std::nullopt},
        {"true", std::nullopt},
        {"null", std::nullopt},
        {"[1]", std::nullopt},
    };
    // Each case is parsed by both flavours, since the function must serve plain and ordered values
    // alike. 9.3e18 and the unsigned maximum both exceed the largest int64 and clamp to kMax.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(jsonWholeNumber(nlohmann::json::parse(c.text)), c.expected);
        EXPECT_EQ(jsonWholeNumber(nlohmann::ordered_json::parse(c.text)), c.expected);
    }
}

} // namespace
} // namespace keywell
