/*
 * Turns an account and a time into its current code. movingFactor picks the counter or the time
 * step, the Base32 secret is decoded, and hotp or steamCode computes the code; every unusable
 * input is reported as no code.
 */
#include "engine/account_code.h"

#include "engine/base32.h"
#include "engine/hotp.h"

namespace keywell {

std::optional<qint64> totpFactor(qint64 seconds, qint64 period) {
    if (period <= 0)
        return std::nullopt;
    // Integer division: with period 30, second 59 gives 1 and second 60 gives 2.
    return seconds / period;
}

std::optional<qint64> movingFactor(const OtpAccount& account, qint64 seconds) {
    if (account.type == QLatin1String("hotp"))
        return account.counter;
    return totpFactor(seconds, account.period);
}

std::optional<QString> accountCode(const OtpAccount& account, qint64 seconds) {
    // Steam's codes are always five letters of its own alphabet, whatever "digits" says.
    const bool steam = account.type == QLatin1String("steam");
    // Checked here because hotp throws for counts outside this range.
    if (!steam && (account.digits < kMinDigits || account.digits > kMaxDigits))
        return std::nullopt;
    const std::optional<qint64> factor = movingFactor(account, seconds);
    if (!factor)
        return std::nullopt;
    try {
        const QByteArray key = base32Decode(account.secret);
        if (steam)
            return steamCode(key, *factor, account.algorithm);
        return hotp(key, *factor, account.algorithm, account.digits);
    } catch (const Base32FormatError&) {
        return std::nullopt;
    }
}

} // namespace keywell
