#include "engine/clock.h"

#include <QDateTime>
#include <chrono>

#if defined(Q_OS_LINUX)
#include <time.h>
#endif

namespace keywell {

namespace {
const Clock* g_clock = nullptr;
} // namespace

qint64 SystemClock::nowMillis() const {
    return QDateTime::currentMSecsSinceEpoch();
}

qint64 SystemClock::elapsedMillis() const {
#if defined(Q_OS_LINUX)
    // CLOCK_MONOTONIC (std::chrono::steady_clock) stops while the computer sleeps, which would
    // make a night away count as no time away.
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) == 0)
        return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
#endif
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

const Clock& Clock::current() {
    static const SystemClock system;
    return g_clock ? *g_clock : system;
}

void Clock::setCurrent(const Clock* clock) {
    g_clock = clock;
}

} // namespace keywell
