#include "engine/account_code.h"

#include "engine/base32.h"
#include "engine/hotp.h"

namespace keywell {

std::optional<qint64> totpFactor(qint64 seconds, qint64 period) {
    if (period <= 0)
        return std::nullopt;
    return seconds / period;
}

std::optional<qint64> movingFactor(const OtpAccount& account, qint64 seconds) {
    if (account.type == QLatin1String("hotp"))
        return account.counter;
    return totpFactor(seconds, account.period);
}

std::optional<QString> accountCode(const OtpAccount& account, qint64 seconds) {
    if (account.digits < kMinDigits || account.digits > kMaxDigits)
        return std::nullopt;
    const std::optional<qint64> factor = movingFactor(account, seconds);
    if (!factor)
        return std::nullopt;
    try {
        return hotp(base32Decode(account.secret), *factor, account.algorithm, account.digits);
    } catch (const Base32FormatError&) {
        return std::nullopt;
    }
}

} // namespace keywell
