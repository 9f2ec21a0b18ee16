#pragma once

#include "ui/completion.h"

#include <QCoroTask>
#include <chrono>
#include <vector>

namespace keywell {

// The bytes of decoded pictures that placements may hold at once: decodes under way and the
// pictures kept for display together. A share that does not fit waits until others are given
// back, within a time limit; one larger than the whole budget never fits.
class OlvaPictureBudget final {
public:
    explicit OlvaPictureBudget(qint64 capacity) : _capacity(capacity) {}

    qint64 capacity() const { return _capacity; }
    // Another capacity (tests, which show the rules on smaller pictures).
    void setCapacity(qint64 capacity) { _capacity = capacity; }
    qint64 used() const { return _used; }
    // The most that was held at once since the start (or the last resetMost).
    qint64 mostUsed() const { return _most; }
    void resetMost() { _most = _used; }

    bool tryTake(qint64 bytes);
    void give(qint64 bytes);
    // Takes bytes as soon as they fit; false when they did not within timeout.
    QCoro::Task<bool> take(qint64 bytes, std::chrono::milliseconds timeout);

private:
    qint64 _capacity;
    qint64 _used = 0;
    qint64 _most = 0;
    // Shares waiting for room; each is woken (from the event loop) when bytes come back.
    std::vector<ui::Completion<bool>> _waiting;
};

} // namespace keywell
