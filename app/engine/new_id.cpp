#include "engine/new_id.h"

#include "crypto/random.h"
#include "engine/clock.h"

#include <algorithm>
#include <atomic>

namespace keywell {

namespace {

QString base36(quint64 value) {
    return QString::number(value, 36);
}

// The clock gives milliseconds only, and a migration import makes many accounts within one
// millisecond; never handing out the same time twice keeps identifiers unique within a run even
// when the random parts collide.
quint64 uniqueMicros() {
    static std::atomic<quint64> last{0};
    const qint64 millis = Clock::current().nowMillis();
    const quint64 now = millis > 0 ? static_cast<quint64>(millis) * 1000 : 0;
    quint64 previous = last.load();
    quint64 next = 0;
    do {
        next = std::max(now, previous + 1);
    } while (!last.compare_exchange_weak(previous, next));
    return next;
}

} // namespace

QString newId() {
    const QByteArray random = crypto::randomBytes(3);
    const quint32 randomPart =
        ((static_cast<quint8>(random[0]) << 16) | (static_cast<quint8>(random[1]) << 8) |
         static_cast<quint8>(random[2])) &
        0xFFFFF;
    return base36(uniqueMicros()) + base36(randomPart);
}

} // namespace keywell
