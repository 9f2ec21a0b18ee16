/*
 * Seconds left on a sign-in request by the shared clock: 1,500 ms left gives 1, and 900 ms gives
 * 0.
 */
#include "store/sign_in_request.h"

#include "engine/clock.h"

#include <algorithm>

namespace keywell {

int SignInRequest::secondsLeft() const {
    const qint64 seconds = (expiresAtMillis - Clock::current().nowMillis()) / 1000;
    return static_cast<int>(std::clamp<qint64>(seconds, 0, 999));
}

} // namespace keywell
