#pragma once

#include <QCoroTask>
#include <exception>
#include <optional>
#include <utility>

namespace keywell::test {

namespace detail {

// QCoro::waitFor never returns when the awaited task throws; catching here lets the exception
// reach the test instead of hanging it.
template <typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr* error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> capture(QCoro::Task<void> task, std::exception_ptr* error) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    co_return true;
}

} // namespace detail

// Runs a task to its end on a local event loop and gives its result, or throws what it threw
// (tests only).
template <typename T> T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    std::optional<T> result = QCoro::waitFor(detail::capture<T>(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void await(QCoro::Task<void>&& task) {
    std::exception_ptr error;
    QCoro::waitFor(detail::capture(std::move(task), &error));
    if (error)
        std::rethrow_exception(error);
}

} // namespace keywell::test
