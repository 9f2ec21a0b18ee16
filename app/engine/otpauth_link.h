#pragma once

#include "engine/otp_account.h"

#include <optional>

namespace keywell {

// Reads one "otpauth://totp/..." or "otpauth://hotp/..." setup link into a new account with a
// fresh id. None when the text is not a usable setup link: another scheme or type, a secret that
// is missing, not Base32 or shorter than 10 bytes, an escape that is not valid UTF-8, or a
// time-based link whose period is 0 or below (no code could ever be shown for it). Never throws.
// With `id` None the account gets no id: for callers that only compute its code, drawing a
// random id is most of the cost of a link.
enum class AccountIdChoice { Fresh, None };
std::optional<OtpAccount> parseOtpAuth(const QString& text,
                                       AccountIdChoice id = AccountIdChoice::Fresh);

} // namespace keywell
