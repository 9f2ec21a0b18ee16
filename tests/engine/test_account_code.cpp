/*
 * Checks how accountCode turns an OtpAccount and a Unix time in seconds into a code string, and
 * when it returns none. movingFactor chooses the value that is hashed. Time-based accounts use
 * totpFactor, the time divided by the period, and counter-based accounts use their counter. The
 * "steam" type yields five characters whatever digits says. nowSeconds reads the current Clock and
 * adds the offset that a ClockOffsetSource reports.
 */
#include "engine/account_code.h"
#include "engine/base32.h"
#include "engine/clock.h"
#include "engine/now_seconds.h"
#include "engine/otpauth_link.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

// The secret field holds Base32 text, so the raw bytes are encoded; 8 digits matches the 8-digit
// codes expected below.
OtpAccount rfcAccount() {
    OtpAccount account;
    account.id = QStringLiteral("a");
    account.secret = base32Encode(QByteArray("12345678901234567890"));
    account.digits = 8;
    return account;
}

// Reports a constant 45 s, so the clock test below can predict the shifted time.
class FixedOffset final : public ClockOffsetSource {
public:
    std::optional<qint64> clockOffset() const override { return 45; }
};

} // namespace

TEST(AccountCode, TotpUsesTheTimeStep) {
    const OtpAccount account = rfcAccount();
    // 1111111109 / 30 is 37037036.97, which truncates to 37037036.
    EXPECT_EQ(totpFactor(1111111109, 30), 37037036);
    EXPECT_EQ(accountCode(account, 1111111109), QStringLiteral("07081804"));
    // At 59 s the factor is 59 / 30 = 1.
    EXPECT_EQ(accountCode(account, 59), QStringLiteral("94287082"));
    // Any type other than exactly "hotp" is time-based.
    OtpAccount odd = account;
    // The type is compared exactly, so upper-case "HOTP" still takes the time path and gives
    // factor 1 at 59 s.
    odd.type = QStringLiteral("HOTP");
    EXPECT_EQ(movingFactor(odd, 59), 1);
}

TEST(AccountCode, SevenDigitsAndATwentySecondStepAsTheLinkSays) {
    const auto account =
        parseOtpAuth(QStringLiteral("otpauth://totp/X:y?secret=5OO1DCXFUHKPQ5EJP0HTCMVNEJ"
                                    "&digits=7&period=20&algorithm=SHA256"));
    // The link sets 7 digits, a 20 s period and SHA-256; the parsed account carries all three into
    // accountCode.
    ASSERT_TRUE(account);
    // HMAC-SHA-256 of the step 1700000000 / 20, truncated modulo 10^7.
    EXPECT_EQ(accountCode(*account, 1700000000), QStringLiteral("9993814"));
    // 1700000000 / 20 = 85000000, and 1700000019 / 20 = 85000000.95 truncates to the same step.
    // 1700000020 / 20 = 85000001 is the next step, so its code differs.
    EXPECT_EQ(accountCode(*account, 1700000019), QStringLiteral("9993814"));
    EXPECT_NE(accountCode(*account, 1700000020), QStringLiteral("9993814"));
}

TEST(AccountCode, SteamGivesItsFiveCharacters) {
    // Published Steam test values (KeePassXC's and Authenticator Pro's suites).
    OtpAccount account;
    account.secret = QStringLiteral("63BEDWCQZKTQWPESARIERL5DTTQFCJTK");
    account.type = QStringLiteral("steam");
    account.digits = 5;
    EXPECT_EQ(accountCode(account, 1511200518), QStringLiteral("FR8RV"));
    EXPECT_EQ(accountCode(account, 1511200714), QStringLiteral("9P3VP"));
    // The digit count plays no part: a record with another one shows the same code.
    account.digits = 6;
    EXPECT_EQ(accountCode(account, 1511200518), QStringLiteral("FR8RV"));
}

TEST(AccountCode, HotpUsesTheCounter) {
    OtpAccount account = rfcAccount();
    account.type = QStringLiteral("hotp");
    account.digits = 6;
    account.counter = 3;
    // The factor is the counter 3 whatever the time, and a period of 0 is harmless here, unlike
    // the time-based case below.
    account.period = 0; // unused for counter-based accounts
    EXPECT_EQ(movingFactor(account, 1'700'000'000), 3);
    EXPECT_EQ(accountCode(account, 1'700'000'000), QStringLiteral("969429"));
}

TEST(AccountCode, PeriodOfZeroOrBelowGivesNoCode) {
    OtpAccount account = rfcAccount();
    // Zero and negative periods, including the most negative qint64, must give nullopt from both
    // totpFactor and accountCode.
    for (qint64 period : {0LL, -1LL, -30LL, std::numeric_limits<qint64>::min()}) {
        account.period = period;
        EXPECT_EQ(totpFactor(1'700'000'000, period), std::nullopt) << period;
        EXPECT_EQ(accountCode(account, 1'700'000'000), std::nullopt) << period;
    }
}

TEST(AccountCode, UnusableRecordsGiveNoCode) {
    // A secret with characters outside the Base32 alphabet and an empty secret both give nullopt.
    OtpAccount badSecret = rfcAccount();
    badSecret.secret = QStringLiteral("NOT BASE32 0189");
    EXPECT_EQ(accountCode(badSecret, 59), std::nullopt);
    OtpAccount noSecret = rfcAccount();
    noSecret.secret.clear();
    EXPECT_EQ(accountCode(noSecret, 59), std::nullopt);
    // 8 digits works above, but 0, negative values, 19 and int max each give nullopt.
    for (int digits : {0, -6, 19, std::numeric_limits<int>::max()}) {
        OtpAccount account = rfcAccount();
        account.digits = digits;
        EXPECT_EQ(accountCode(account, 59), std::nullopt) << digits;
    }
}

TEST(AccountCode, ClockOffsetMovesTheCode) {
    const OtpAccount account = rfcAccount();
    // 1111111064000 ms is 1111111064 s; adding the 45 s offset gives 1111111109, the time whose
    // code is 07081804 above.
    ManualClock clock(1'111'111'064'000); // 45 s before an RFC 6238 test time
    // setCurrent replaces the clock for the whole process. The checks use EXPECT, not ASSERT, so
    // the reset to nullptr always runs and later tests see the system clock.
    Clock::setCurrent(&clock);
    const FixedOffset offset;
    EXPECT_EQ(accountCode(account, nowSeconds(&offset)), QStringLiteral("07081804"));
    EXPECT_EQ(accountCode(account, nowSeconds(&offset)), accountCode(account, 1'111'111'109));
    Clock::setCurrent(nullptr);
}

} // namespace keywell
