#pragma once

#include "platform/secure_box.h"

#include <QCoroTimer>
#include <QMap>
#include <chrono>
#include <memory>

namespace keywell::test {

// An in-memory secure box for tests; counts writes and can be told to fail reads (as when sealed
// values cannot be opened) or writes, or to answer the read of one key late (a slow store).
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
        values.remove(key);
        co_return;
    }
    QCoro::Task<void> removeAll() override {
        values.clear();
        co_return;
    }

    QMap<QString, QString> values;
    int writes = 0;
    bool failReads = false;
    bool failWrites = false;
    QString slowKey;
    std::chrono::milliseconds slowReadMs{0};
};

// Makes a fresh in-memory box the application's secure box and returns it; the shared instance
// owns it until `SecureBox::setInstance` replaces it.
inline MemorySecureBox* installMemorySecureBox() {
    auto owned = std::make_unique<MemorySecureBox>();
    MemorySecureBox* box = owned.get();
    SecureBox::setInstance(std::move(owned));
    return box;
}

} // namespace keywell::test
