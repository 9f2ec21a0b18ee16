#include "family/views/picture_budget.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTimer>

namespace keywell {

bool OlvaPictureBudget::tryTake(qint64 bytes) {
    if (bytes < 0 || bytes > _capacity - _used)
        return false;
    _used += bytes;
    _most = std::max(_most, _used);
    return true;
}

void OlvaPictureBudget::give(qint64 bytes) {
    _used = std::max<qint64>(0, _used - bytes);
    // Every waiter tries again; those that still do not fit wait anew. They resume from the event
    // loop, after the caller has finished what it does with the room it left.
    for (ui::Completion<bool>& waiter : std::exchange(_waiting, {}))
        waiter.complete(true);
}

QCoro::Task<bool> OlvaPictureBudget::take(qint64 bytes, std::chrono::milliseconds timeout) {
    if (bytes > _capacity)
        co_return false;
    const QDeadlineTimer deadline(timeout);
    while (!tryTake(bytes)) {
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            co_return false;
        ui::Completion<bool> woken;
        _waiting.push_back(woken);
        QTimer::singleShot(std::chrono::milliseconds(left), QCoreApplication::instance(),
                           [woken]() mutable { woken.complete(false); });
        co_await woken;
    }
    co_return true;
}

} // namespace keywell
