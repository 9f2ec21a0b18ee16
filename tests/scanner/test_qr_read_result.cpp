/*
 * Checks that fromTexts drops repeated texts, keeping the order of first appearance, and that an
 * empty list gives NoCode.
 */
#include "scanner/qr_read_result.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(QrReadResult, FromTextsKeepsFirstOfEachTextInOrder) {
    const auto found = QrReadResult::fromTexts(
        {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    EXPECT_EQ(found.status, QrReadStatus::Found);
    // The second "b" is the one dropped, and the rest stay unsorted.
    EXPECT_EQ(found.texts,
              (QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}));

    const auto none = QrReadResult::fromTexts({});
    EXPECT_EQ(none.status, QrReadStatus::NoCode);
    EXPECT_TRUE(none.texts.isEmpty());
}

} // namespace
} // namespace keywell
