/*
 * Tests HttpDateParse::tryParse, which finds a "day Mon year hh:mm:ss" date anywhere in the text
 * and returns it as UTC. The day may have one or two digits. Other date forms, two-digit years,
 * months not written with a capital then lower case, impossible dates and single-digit hours are
 * refused.
 */
#include "platform/http_date_parse.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(HttpDateParse, ReadsTheFixedDateFormAnywhereInTheText) {
    const QDateTime expected(QDate(1994, 11, 6), QTime(8, 49, 37), Qt::UTC);
    for (const char* text : {"Sun, 06 Nov 1994 08:49:37 GMT", "6 Nov 1994 08:49:37",
                             "xx 06 Nov 1994 08:49:37 ignored"}) {
        const auto parsed = HttpDateParse::tryParse(QString::fromLatin1(text));
        ASSERT_TRUE(parsed) << text;
        EXPECT_EQ(*parsed, expected) << text;
        EXPECT_EQ(parsed->timeSpec(), Qt::UTC);
    }
}

// "31 Feb" and hour 25 match the pattern but are not real dates or times, so they are refused.
TEST(HttpDateParse, RefusesOtherFormsAndImpossibleDates) {
    for (const char* text :
         {"", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994", "06 Nov 94 08:49:37",
          "06 Xyz 1994 08:49:37", "SUN, 06 NOV 1994 08:49:37 GMT", "Sun, 06 nov 1994 08:49:37 GMT",
          "31 Feb 2024 10:00:00", "06 Nov 1994 25:00:00", "06 Nov 1994 8:49:37"}) {
        EXPECT_EQ(HttpDateParse::tryParse(QString::fromLatin1(text)), std::nullopt) << text;
    }
}

} // namespace
} // namespace keywell
