#pragma once

#include <memory>
#include <utility>

namespace keywell {

template <typename Replacement, typename Service> class ScopedInstance;

// The one process-wide instance of a service that tests replace. A service derives from
// SharedInstance<Itself> and gives `static std::unique_ptr<Itself> makeDefault()`, which makes
// the real one on first use. Only a ScopedInstance puts another in its place, and only for its
// own life, so a test leaves the process as it found it.
template <typename Service> class SharedInstance {
public:
    using SharedService = Service;

    static Service& instance() {
        std::unique_ptr<Service>& held = slot();
        if (!held)
            held = Service::makeDefault();
        return *held;
    }

protected:
    SharedInstance() = default;
    ~SharedInstance() = default;

private:
    template <typename Replacement, typename Other> friend class ScopedInstance;

    static std::unique_ptr<Service>& slot() {
        static std::unique_ptr<Service> held;
        return held;
    }
};

// Puts a replacement in place of a service's shared instance for the guard's life and then
// brings back what was there before (none: the real one is made again at the next use). The
// guard owns the replacement and gives access to it as its own type.
template <typename Replacement, typename Service = typename Replacement::SharedService>
class ScopedInstance {
public:
    explicit ScopedInstance(std::unique_ptr<Replacement> replacement)
        : _replacement(replacement.get()),
          _previous(std::exchange(SharedInstance<Service>::slot(), std::move(replacement))) {}
    // Makes the replacement from these arguments.
    template <typename... Args>
    explicit ScopedInstance(Args&&... args)
        : ScopedInstance(std::make_unique<Replacement>(std::forward<Args>(args)...)) {}
    ~ScopedInstance() { SharedInstance<Service>::slot() = std::move(_previous); }

    ScopedInstance(const ScopedInstance&) = delete;
    ScopedInstance& operator=(const ScopedInstance&) = delete;

    Replacement* get() const { return _replacement; }
    Replacement* operator->() const { return _replacement; }
    Replacement& operator*() const { return *_replacement; }

private:
    Replacement* _replacement;
    std::unique_ptr<Service> _previous;
};

} // namespace keywell
