// parseOtpAuth on any text: never crashes, and whatever it accepts is a usable account that
// survives its stored form.
#include "engine/account_code.h"
#include "engine/base32.h"
#include "engine/otpauth_link.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace keywell;
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<OtpAccount> account = parseOtpAuth(text);
    if (!account)
        return 0;
    if (!validSecret(account->secret) || normalizeSecret(account->secret) != account->secret)
        __builtin_trap();
    if (account->type != QLatin1String("totp") && account->type != QLatin1String("hotp") &&
        account->type != QLatin1String("steam"))
        __builtin_trap();
    // Links give the digit counts the engine honours as given: 5 to 10.
    if (account->digits < 5 || account->digits > 10)
        __builtin_trap();
    if (!accountCode(*account, 1'700'000'000))
        __builtin_trap(); // an accepted link always gives a code
    if (OtpAccount::fromJson(account->toJson()) != *account)
        __builtin_trap();
    return 0;
}
