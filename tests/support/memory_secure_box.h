#pragma once

#include "platform/secure_box.h"

#include <QCoroTimer>
#include <QMap>
#include <chrono>
#include <memory>

namespace keywell::test {

// An in-memory secure box for tests; counts writes and removals and can be told to fail reads (as
// when sealed values cannot be opened) or writes, or to answer the read of one key late (a slow
// store).
class MemorySecureBox final : public SecureBox {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (failReads)
            throw SecureBoxError("cannot open");
        if (key == slowKey) {
            auto waiting = QCoro::sleepFor(slowReadMs);
            co_await waiting;
        }
        if (values.contains(key))
            co_return values.value(key);
        co_return std::nullopt;
    }
    QCoro::Task<void> write(QString key, QString value) override {
        if (failWrites)
            throw SecureBoxError("write refused");
        ++writes;
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        ++removes;
        values.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        values.clear();
        co_return;
    }

    QMap<QString, QString> values;
    int writes = 0;
    int removes = 0;
    bool failReads = false;
    bool failWrites = false;
    QString slowKey;
    std::chrono::milliseconds slowReadMs{0};
};

// A fresh in-memory box in place of the application's secure box while the guard lives.
using ScopedMemorySecureBox = ScopedInstance<MemorySecureBox>;

} // namespace keywell::test
