/*
 * Checks newId with a ManualClock installed through Clock::setCurrent. The id must start with the
 * clock's time in base 36, hold only lowercase letters and digits, and stay distinct across 5000
 * calls while the clock does not move.
 */
#include "engine/clock.h"
#include "engine/new_id.h"

#include <QSet>
#include <gtest/gtest.h>

namespace keywell {

TEST(NewId, TimeInBase36ThenRandomPart) {
    // 2024-01-01T00:00:00Z in microseconds is "gs1hnx62o0" in base 36.
    ManualClock clock(1'704'067'200'000);
    Clock::setCurrent(&clock);
    const QString id = newId();
    // The clock is reset before the ASSERTs, because a failing ASSERT returns early and would
    // otherwise leave the manual clock installed.
    Clock::setCurrent(nullptr);
    ASSERT_GE(id.size(), 11);
    ASSERT_LE(id.size(), 14);
    EXPECT_TRUE(id.startsWith(QStringLiteral("gs1hnx62o")));
    for (QChar c : id)
        EXPECT_TRUE((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')) << id.toStdString();
}

TEST(NewId, UniqueEvenWhenTheClockStandsStill) {
    ManualClock clock(1'704'067'200'000);
    Clock::setCurrent(&clock);
    QSet<QString> ids;
    for (int i = 0; i < 5000; ++i)
        ids.insert(newId());
    Clock::setCurrent(nullptr);
    // Equal time prefixes mean only the random part keeps these 5000 ids apart.
    EXPECT_EQ(ids.size(), 5000);
}

} // namespace keywell
