#include "engine/account_code.h"
#include "engine/base32.h"
#include "engine/clock.h"
#include "engine/now_seconds.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

OtpAccount rfcAccount() {
    OtpAccount account;
    account.id = QStringLiteral("a");
    account.secret = base32Encode(QByteArray("12345678901234567890"));
    account.digits = 8;
    return account;
}

class FixedOffset final : public ClockOffsetSource {
public:
    std::optional<qint64> clockOffset() const override { return 45; }
};

} // namespace

TEST(AccountCode, TotpUsesTheTimeStep) {
    const OtpAccount account = rfcAccount();
    EXPECT_EQ(totpFactor(1111111109, 30), 37037036);
    EXPECT_EQ(accountCode(account, 1111111109), QStringLiteral("07081804"));
    EXPECT_EQ(accountCode(account, 59), QStringLiteral("94287082"));
    // Any type other than exactly "hotp" is time-based.
    OtpAccount odd = account;
    odd.type = QStringLiteral("HOTP");
    EXPECT_EQ(movingFactor(odd, 59), 1);
}

TEST(AccountCode, HotpUsesTheCounter) {
    OtpAccount account = rfcAccount();
    account.type = QStringLiteral("hotp");
    account.digits = 6;
    account.counter = 3;
    account.period = 0; // unused for counter-based accounts
    EXPECT_EQ(movingFactor(account, 1'700'000'000), 3);
    EXPECT_EQ(accountCode(account, 1'700'000'000), QStringLiteral("969429"));
}

TEST(AccountCode, PeriodOfZeroOrBelowGivesNoCode) {
    OtpAccount account = rfcAccount();
    for (qint64 period : {0LL, -1LL, -30LL, std::numeric_limits<qint64>::min()}) {
        account.period = period;
        EXPECT_EQ(totpFactor(1'700'000'000, period), std::nullopt) << period;
        EXPECT_EQ(accountCode(account, 1'700'000'000), std::nullopt) << period;
    }
}

TEST(AccountCode, UnusableRecordsGiveNoCode) {
    OtpAccount badSecret = rfcAccount();
    badSecret.secret = QStringLiteral("NOT BASE32 0189");
    EXPECT_EQ(accountCode(badSecret, 59), std::nullopt);
    OtpAccount noSecret = rfcAccount();
    noSecret.secret.clear();
    EXPECT_EQ(accountCode(noSecret, 59), std::nullopt);
    for (int digits : {0, -6, 19, std::numeric_limits<int>::max()}) {
        OtpAccount account = rfcAccount();
        account.digits = digits;
        EXPECT_EQ(accountCode(account, 59), std::nullopt) << digits;
    }
}

TEST(AccountCode, ClockOffsetMovesTheCode) {
    const OtpAccount account = rfcAccount();
    ManualClock clock(1'111'111'064'000); // 45 s before an RFC 6238 test time
    Clock::setCurrent(&clock);
    const FixedOffset offset;
    EXPECT_EQ(accountCode(account, nowSeconds(&offset)), QStringLiteral("07081804"));
    EXPECT_EQ(accountCode(account, nowSeconds(&offset)), accountCode(account, 1'111'111'109));
    Clock::setCurrent(nullptr);
}

} // namespace keywell
