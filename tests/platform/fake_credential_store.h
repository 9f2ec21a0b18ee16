/*
 * An in-memory CredentialStore for tests, driven by a State that the test shares through a
 * shared_ptr. The test can change the delay, failing or exists fields between calls and read the
 * reads and writes counters. read and write first count the call, then answer NoStore when exists
 * is false. Otherwise they await _answersWithin, which decides whether the store answers within
 * the caller's timeout. A successful write answers Found with an empty secret.
 */
#pragma once

#include "platform/credential_store.h"

#include <QCoroTimer>
#include <QMap>

namespace keywell::test {

// A credential store in memory that answers after a delay and can be told to fail.
class FakeCredentialStore final : public CredentialStore {
public:
    // The reads and writes counters also count calls that end in NoStore or Failed.
    struct State {
        QMap<QString, QByteArray> entries;
        std::chrono::milliseconds delay{0};
        bool failing = false;
        bool exists = true;
        int reads = 0;
        int writes = 0;
    };

    explicit FakeCredentialStore(std::shared_ptr<State> state) : _state(std::move(state)) {}

    bool exists() const override { return _state->exists; }

    QCoro::Task<Answer> read(QString name, std::chrono::milliseconds timeout) override {
        ++_state->reads;
        if (!_state->exists)
            co_return Answer{Outcome::NoStore, {}, QStringLiteral("no store")};
        auto answering = _answersWithin(timeout);
        const bool answered = co_await answering;
        if (!answered)
            co_return Answer{Outcome::Failed, {}, QStringLiteral("no answer")};
        if (!_state->entries.contains(name))
            co_return Answer{Outcome::NotFound, {}, QStringLiteral("not found")};
        co_return Answer{Outcome::Found, _state->entries.value(name), {}};
    }

    QCoro::Task<Answer> write(QString name, QByteArray secret,
                              std::chrono::milliseconds timeout) override {
        ++_state->writes;
        if (!_state->exists)
            co_return Answer{Outcome::NoStore, {}, QStringLiteral("no store")};
        auto answering = _answersWithin(timeout);
        const bool answered = co_await answering;
        if (!answered)
            co_return Answer{Outcome::Failed, {}, QStringLiteral("no answer")};
        _state->entries.insert(name, secret);
        co_return Answer{Outcome::Found, {}, {}};
    }

private:
    // failing answers false at once, without waiting. With a delay of 500 ms and a timeout of 200
    // ms, it sleeps 200 ms and answers false, as a store that never replies would. A delay equal
    // to the timeout is waited out in full and counts as an answer.
    QCoro::Task<bool> _answersWithin(std::chrono::milliseconds timeout) {
        if (_state->failing)
            co_return false;
        if (_state->delay > timeout) {
            auto waiting = QCoro::sleepFor(timeout);
            co_await waiting;
            co_return false;
        }
        if (_state->delay.count() > 0) {
            auto waitingDelay = QCoro::sleepFor(_state->delay);
            co_await waitingDelay;
        }
        co_return true;
    }

    std::shared_ptr<State> _state;
};

} // namespace keywell::test
