#pragma once

#include <QtGlobal>

namespace keywell {

// The one source of "now" for rules that depend on time (codes, back-off, auto-lock), so tests
// can set the time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch (UTC): the wall clock, which the user may set.
    virtual qint64 nowMillis() const = 0;
    // Milliseconds from an arbitrary origin on a clock that only moves forward, counting time
    // the computer spent asleep: for measuring how long something lasted.
    virtual qint64 elapsedMillis() const = 0;

    // The process-wide clock; the system clock unless a test replaced it.
    static const Clock& current();
    // Replaces the process-wide clock (tests); nullptr restores the system clock.
    static void setCurrent(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    qint64 nowMillis() const override;
    qint64 elapsedMillis() const override;
};

// A clock that stands still until told otherwise. Time that passes moves both of its clocks;
// setting the wall clock moves only that one, as a user changing the date would.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 millis = 0) : _millis(millis) {}
    qint64 nowMillis() const override { return _millis; }
    qint64 elapsedMillis() const override { return _elapsed; }
    void setMillis(qint64 millis) { _millis = millis; }
    void advanceMillis(qint64 millis) {
        _millis += millis;
        _elapsed += millis;
    }
    void advanceSeconds(qint64 seconds) { advanceMillis(seconds * 1000); }

private:
    qint64 _millis;
    qint64 _elapsed = 0;
};

} // namespace keywell
