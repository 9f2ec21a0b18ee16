/*
 * Checks that Clock::setCurrent replaces the process-wide clock until it is reset with nullptr.
 * Also checks that ManualClock keeps its wall time and its elapsed time apart: advancing moves
 * elapsed time, while setMillis changes only the wall time.
 */
#include "engine/clock.h"

#include <gtest/gtest.h>

namespace keywell {

TEST(Clock, ReplacedClockIsCurrentUntilRestored) {
    ManualClock manual(5'000);
    Clock::setCurrent(&manual);
    EXPECT_EQ(Clock::current().nowMillis(), 5'000);
    manual.advanceSeconds(3);
    EXPECT_EQ(Clock::current().nowMillis(), 8'000);
    Clock::setCurrent(nullptr);
    // After the reset the real clock reads milliseconds since the epoch, so it must exceed this
    // fixed bound.
    EXPECT_GT(Clock::current().nowMillis(), 1'700'000'000'000);
}

TEST(Clock, SettingTheWallClockLeavesTheElapsedClockAlone) {
    ManualClock manual(5'000);
    manual.advanceMillis(1'500);
    EXPECT_EQ(manual.elapsedMillis(), 1'500);
    manual.setMillis(1'000);
    EXPECT_EQ(manual.nowMillis(), 1'000);
    EXPECT_EQ(manual.elapsedMillis(), 1'500);

    const SystemClock system;
    const qint64 before = system.elapsedMillis();
    // Two readings of the system's elapsed time must not go backwards.
    EXPECT_GE(system.elapsedMillis(), before);
}

} // namespace keywell
