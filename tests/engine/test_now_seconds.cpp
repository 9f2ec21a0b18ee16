/*
 * Checks that nowSeconds truncates the installed clock's milliseconds to whole seconds and then
 * adds the offset from a ClockOffsetSource. The offset is added only when a source is given and
 * reports a value.
 */
#include "engine/clock.h"
#include "engine/now_seconds.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

// Returns a fixed offset, or nullopt for an offset that is not known.
class FixedOffset final : public ClockOffsetSource {
public:
    explicit FixedOffset(std::optional<qint64> offset) : _offset(offset) {}
    std::optional<qint64> clockOffset() const override { return _offset; }

private:
    std::optional<qint64> _offset;
};

} // namespace

TEST(NowSeconds, WholeSecondsPlusTheOffset) {
    // The trailing 999 milliseconds are dropped, not rounded up, so the base is 1700000000.
    ManualClock clock(1'700'000'000'999);
    Clock::setCurrent(&clock);
    const FixedOffset ahead(45);
    const FixedOffset behind(-3);
    const FixedOffset unknown(std::nullopt);
    EXPECT_EQ(nowSeconds(nullptr), 1'700'000'000);
    // A null source and a source with no value both leave the plain clock seconds.
    EXPECT_EQ(nowSeconds(&unknown), 1'700'000'000);
    EXPECT_EQ(nowSeconds(&ahead), 1'700'000'045);
    // A negative offset subtracts: 1700000000 - 3 = 1699999997.
    EXPECT_EQ(nowSeconds(&behind), 1'699'999'997);
    Clock::setCurrent(nullptr);
}

} // namespace keywell
