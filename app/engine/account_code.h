#pragma once

#include "engine/otp_account.h"

#include <optional>

namespace keywell {

// The TOTP moving factor at a time: seconds divided by the period, fraction dropped (T0 = 0).
// A period of 0 or below has no time step, so there is no factor: callers show no code for it
// rather than divide by zero.
std::optional<qint64> totpFactor(qint64 seconds, qint64 period);

// The moving factor of the account's current code: the counter for type "hotp", the TOTP factor
// at `seconds` for every other type.
std::optional<qint64> movingFactor(const OtpAccount& account, qint64 seconds);

// The account's code at `seconds` (from nowSeconds), or none when it cannot be computed: a secret
// that is not Base32, a period of 0 or below, or a digit count outside 1..18. Type "steam" gives
// Steam's five characters (its time step as for "totp") and ignores the digit count. The codes
// screen shows its placeholder then. Never throws.
std::optional<QString> accountCode(const OtpAccount& account, qint64 seconds);

} // namespace keywell
