/*
 * Checks an account against the digit and period limits for new accounts and gives the matching
 * English message.
 */
#include "engine/account_limits.h"

namespace keywell {

AccountProblem accountProblem(const OtpAccount& account) {
    const bool steam = account.type == QLatin1String("steam");
    // Digits are tested first, so an account wrong in both ways reports Digits.
    if (!steam && (account.digits < kFewestDigits || account.digits > kMostDigits))
        return AccountProblem::Digits;
    // A counter-based account keeps its period but never uses it.
    if (account.type != QLatin1String("hotp") &&
        (account.period < kShortestPeriod || account.period > kLongestPeriod))
        return AccountProblem::Period;
    return AccountProblem::None;
}

QString accountProblemText(AccountProblem problem) {
    switch (problem) {
    case AccountProblem::None:
        break;
    case AccountProblem::Digits:
        return QStringLiteral("Codes of this length are not supported: 5 to 10 digits are.");
    case AccountProblem::Period:
        return QStringLiteral("This code's time step is not supported: 1 to 3600 seconds are.");
    }
    // Reached for None and for any value the switch does not list.
    return QString();
}

} // namespace keywell
