#pragma once

#include <QCoroFuture>
#include <QCoroTask>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
#include <exception>
#include <utility>

namespace keywell::crypto::detail {

// Runs a slow, self-contained computation on the QtConcurrent pool and awaits it, so the event
// loop stays live. An exception from the worker reaches the awaiting coroutine as itself (Qt would
// otherwise wrap it in QUnhandledException).
template <typename Result, typename Work> QCoro::Task<Result> runOffThread(Work work) {
    struct Outcome {
        Result value{};
        std::exception_ptr error;
    };
    // Named values rather than temporaries inside the co_await expression: GCC 12 destroys such
    // temporaries twice.
    auto guarded = [work = std::move(work)]() mutable {
        Outcome result;
        try {
            result.value = work();
        } catch (...) {
            result.error = std::current_exception();
        }
        return result;
    };
    QFuture<Outcome> future = QtConcurrent::run(std::move(guarded));
    Outcome outcome = co_await future;
    if (outcome.error)
        std::rethrow_exception(outcome.error);
    co_return std::move(outcome.value);
}

} // namespace keywell::crypto::detail
