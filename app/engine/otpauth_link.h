#pragma once

#include "engine/account_limits.h"
#include "engine/otp_account.h"

#include <optional>

namespace keywell {

// With `id` None the account gets no id: for callers that only compute its code, drawing a
// random id is most of the cost of a link.
enum class AccountIdChoice { Fresh, None };

// A setup link read: the account, or why there is none. `problem` is set when the text is a
// setup link whose digits or period this app cannot honour (the user is told so); a text that is
// no usable setup link at all has neither.
struct OtpAuthReading {
    std::optional<OtpAccount> account;
    AccountProblem problem = AccountProblem::None;
};

// Reads one "otpauth://totp/...", "otpauth://hotp/..." or "otpauth://steam/..." setup link into
// a new account. Not a usable setup link: another scheme or type, a secret that is missing, not
// Base32 or shorter than 10 bytes, an escape that is not valid UTF-8. Digits are taken as given
// (5 to 10, else refused with AccountProblem::Digits), as is a time-based period (1 to 3600 s,
// else AccountProblem::Period). A Steam account ("steam" as the type, or a "totp" link with
// "encoder=steam") has 5 characters, SHA1 and a 30 s step unless the link names another.
// Never throws.
OtpAuthReading readOtpAuth(const QString& text, AccountIdChoice id = AccountIdChoice::Fresh);

// The account of readOtpAuth, or none.
std::optional<OtpAccount> parseOtpAuth(const QString& text,
                                       AccountIdChoice id = AccountIdChoice::Fresh);

} // namespace keywell
