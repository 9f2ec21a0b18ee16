/*
 * Integer division drops the milliseconds first, so the offset is added to whole seconds.
 */
#include "engine/now_seconds.h"

#include "engine/clock.h"

namespace keywell {

qint64 nowSeconds(const ClockOffsetSource* offsetSource) {
    const qint64 offset = offsetSource ? offsetSource->clockOffset().value_or(0) : 0;
    return Clock::current().nowMillis() / 1000 + offset;
}

} // namespace keywell
