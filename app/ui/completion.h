#pragma once

#include <QCoreApplication>
#include <QPointer>
#include <coroutine>
#include <memory>
#include <optional>
#include <utility>

namespace keywell::ui {

// A one-shot result that one coroutine awaits. The waiter is resumed from the event loop, never
// from inside complete(): the caller of complete() may be a button's click handler or a
// destructor, and the resumed coroutine may go on to delete widgets or open new overlays. The
// state is shared, so the result still arrives after the object that completed it is gone.
template <typename T> class Completion {
public:
    void complete(T value) {
        if (_state->value)
            return;
        _state->value = std::move(value);
        if (_state->waiter) {
            const std::coroutine_handle<> waiter = std::exchange(_state->waiter, {});
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
        }
    }
    bool isComplete() const { return _state->value.has_value(); }

    auto operator co_await() const {
        struct Awaiter {
            std::shared_ptr<State> state;
            bool await_ready() const noexcept { return state->value.has_value(); }
            void await_suspend(std::coroutine_handle<> waiter) noexcept { state->waiter = waiter; }
            T await_resume() { return *state->value; }
        };
        return Awaiter{_state};
    }

private:
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> _state = std::make_shared<State>();
};

} // namespace keywell::ui
