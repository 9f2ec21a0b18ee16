/*
 * Keeps a running byte count against a fixed capacity. tryTake claims at once or refuses, give
 * returns bytes and wakes waiters through released, and take retries after each release until the
 * claim fits or its deadline passes.
 */
#include "link/olva_picture_budget.h"

#include <QCoroSignal>
#include <QDeadlineTimer>

namespace keywell {

OlvaPictureBudget::OlvaPictureBudget(qint64 capacity, QObject* parent)
    : QObject(parent), _capacity(capacity) {}

bool OlvaPictureBudget::tryTake(qint64 bytes) {
    if (bytes < 0 || bytes > _capacity - _used)
        return false;
    _used += bytes;
    _most = std::max(_most, _used);
    return true;
}

void OlvaPictureBudget::give(qint64 bytes) {
    _used = std::max<qint64>(0, _used - bytes);
    emit released();
}

QCoro::Task<bool> OlvaPictureBudget::take(qint64 bytes, std::chrono::milliseconds timeout) {
    if (bytes > _capacity)
        co_return false;
    const QDeadlineTimer deadline(timeout);
    // A release may free too little, so every wake-up tries again: with capacity 100 and 70 used,
    // 40 is refused until at least 10 come back.
    while (!tryTake(bytes)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            co_return false;
        auto waiting = qCoro(this, &OlvaPictureBudget::released, std::chrono::milliseconds(left));
        const auto heard = co_await waiting;
        if (!heard)
            co_return false;
    }
    co_return true;
}

} // namespace keywell
