/*
 * Checks that wholeNumber accepts only an optional single sign followed by ASCII decimal digits
 * that fit in qint64. It returns nullopt for anything else: empty text, a bare sign, spaces, a
 * decimal point, an exponent, a hex prefix, a doubled sign or digits of another script.
 */
#include "engine/whole_number.h"

#include <QString>
#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(WholeNumber, ReadsSignedDecimalDigitsOnly) {
    const struct {
        const char* text;
        std::optional<qint64> expected;
    } cases[] = {
        {"30", 30},
        {"+30", 30},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", std::numeric_limits<qint64>::max()},
        {"9223372036854775808", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {" 30", std::nullopt},
        {"30 ", std::nullopt},
        {"3.0", std::nullopt},
        {"1e3", std::nullopt},
        {"0x1F", std::nullopt},
        {"+-1", std::nullopt},
        {"٣", std::nullopt}, // a digit of another script
    };
    for (const auto& c : cases) {
        // SCOPED_TRACE tags any failure with the input text, since the table rows have no names.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(wholeNumber(QString::fromUtf8(c.text)), c.expected);
    }
}

} // namespace
} // namespace keywell
