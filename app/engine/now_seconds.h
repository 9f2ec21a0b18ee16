#pragma once

#include <QtGlobal>
#include <optional>

namespace keywell {

// Whoever knows how far the local clock is off from the sign-in service's clock (the approvals
// service implements this); the engine only reads it.
class ClockOffsetSource {
public:
    virtual ~ClockOffsetSource() = default;
    // Whole seconds to add to the device clock to get the service's clock, or none.
    virtual std::optional<qint64> clockOffset() const = 0;
};

// The app's current time for codes: Clock::current() in whole seconds plus the clock offset
// (0 when the source is null or has none).
qint64 nowSeconds(const ClockOffsetSource* offsetSource);

} // namespace keywell
