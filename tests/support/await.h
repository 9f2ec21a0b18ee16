#pragma once

#include <QCoroTask>

namespace keywell::test {

// Runs a task to its end on a local event loop and gives its result (tests only).
template <typename T> T await(QCoro::Task<T>&& task) { return QCoro::waitFor(std::move(task)); }
inline void await(QCoro::Task<void>&& task) { QCoro::waitFor(std::move(task)); }

} // namespace keywell::test
