#pragma once

#include <QtGlobal>

namespace keywell {

// The one source of "now" for rules that depend on time (codes, back-off, auto-lock), so tests
// can set the time instead of sleeping.
class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the Unix epoch (UTC).
    virtual qint64 nowMillis() const = 0;

    // The process-wide clock; the system clock unless a test replaced it.
    static const Clock& current();
    // Replaces the process-wide clock (tests); nullptr restores the system clock.
    static void setCurrent(const Clock* clock);
};

class SystemClock final : public Clock {
public:
    qint64 nowMillis() const override;
};

// A clock that stands still until told otherwise.
class ManualClock final : public Clock {
public:
    explicit ManualClock(qint64 millis = 0) : _millis(millis) {}
    qint64 nowMillis() const override { return _millis; }
    void setMillis(qint64 millis) { _millis = millis; }
    void advanceSeconds(qint64 seconds) { _millis += seconds * 1000; }

private:
    qint64 _millis;
};

} // namespace keywell
