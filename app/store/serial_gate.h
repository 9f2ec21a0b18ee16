#pragma once

#include <QObject>
#include <coroutine>
#include <deque>

namespace keywell {

// Lets asynchronous operations through one at a time, in the order they arrived, whatever their
// callers do. An operation awaits enter(), then holds a Turn for as long as it runs:
//
//     auto entering = _gate.enter();
//     co_await entering;
//     const SerialGate::Turn turn(_gate);
//
// The next waiter is resumed from the event loop, never from inside the leaving operation, and
// only while the owner is alive (a waiter of a deleted owner is never resumed).
class SerialGate {
public:
    explicit SerialGate(QObject* owner) : _owner(owner) {}
    SerialGate(const SerialGate&) = delete;
    SerialGate& operator=(const SerialGate&) = delete;

    // Held by the operation that is through; leaving lets the next one in.
    class Turn {
    public:
        explicit Turn(SerialGate& gate) : _gate(gate) {}
        Turn(const Turn&) = delete;
        Turn& operator=(const Turn&) = delete;
        ~Turn() { _gate._leave(); }

    private:
        SerialGate& _gate;
    };

    auto enter() {
        struct Awaiter {
            SerialGate* gate;
            bool await_ready() const noexcept {
                if (gate->_busy)
                    return false;
                gate->_busy = true;
                return true;
            }
            void await_suspend(std::coroutine_handle<> waiter) { gate->_waiting.push_back(waiter); }
            // The gate stays busy: it is handed straight to the resumed waiter.
            void await_resume() const noexcept {}
        };
        return Awaiter{this};
    }

    bool busy() const { return _busy; }

private:
    void _leave() {
        if (_waiting.empty()) {
            _busy = false;
            return;
        }
        const std::coroutine_handle<> next = _waiting.front();
        _waiting.pop_front();
        QMetaObject::invokeMethod(
            _owner, [next] { next.resume(); }, Qt::QueuedConnection);
    }

    QObject* _owner;
    bool _busy = false;
    std::deque<std::coroutine_handle<>> _waiting;
};

} // namespace keywell
