#pragma once

#include "engine/otp_account.h"

namespace keywell {

// What links and imports may ask for: the digit counts and time steps services really use. A
// stored record outside them still shows what it can (account_code), but nothing new is made
// with them, so a code that no service would accept is never shown as if it were right.
constexpr int kFewestDigits = 5;
constexpr int kMostDigits = 10;
constexpr qint64 kShortestPeriod = 1;
constexpr qint64 kLongestPeriod = 3600;

// Why an account cannot be taken in.
enum class AccountProblem {
    None,
    Digits, // digits outside kFewestDigits..kMostDigits (a Steam account always has 5)
    Period, // a time-based period outside kShortestPeriod..kLongestPeriod
};

AccountProblem accountProblem(const OtpAccount& account);

// The reason in English, for the translation lookup and the command line; "" for None.
QString accountProblemText(AccountProblem problem);

} // namespace keywell
