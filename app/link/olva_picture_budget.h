#pragma once

#include <QCoroTask>
#include <QObject>
#include <chrono>

namespace keywell {

// The bytes of decoded pictures that placements may hold at once: decodes under way and the
// pictures kept for display together. A share that does not fit waits until others are given
// back, within a time limit; one larger than the whole budget never fits.
class OlvaPictureBudget final : public QObject {
    Q_OBJECT
public:
    explicit OlvaPictureBudget(qint64 capacity, QObject* parent = nullptr);

    qint64 capacity() const { return _capacity; }
    qint64 used() const { return _used; }
    // The most that was held at once since the start (or the last resetMost).
    qint64 mostUsed() const { return _most; }
    void resetMost() { _most = _used; }

    bool tryTake(qint64 bytes);
    void give(qint64 bytes);
    // Takes bytes as soon as they fit; false when they did not within timeout.
    QCoro::Task<bool> take(qint64 bytes, std::chrono::milliseconds timeout);

signals:
    void released();

private:
    qint64 _capacity;
    qint64 _used = 0;
    qint64 _most = 0;
};

} // namespace keywell
