#include "engine/clock.h"

#include <QDateTime>

namespace keywell {

namespace {
const Clock* g_clock = nullptr;
} // namespace

qint64 SystemClock::nowMillis() const {
    return QDateTime::currentMSecsSinceEpoch();
}

const Clock& Clock::current() {
    static const SystemClock system;
    return g_clock ? *g_clock : system;
}

void Clock::setCurrent(const Clock* clock) {
    g_clock = clock;
}

} // namespace keywell
