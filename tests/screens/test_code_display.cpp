/*
 * Checks the display helpers for the codes screen. It covers how codes are grouped, the colour
 * taken from the account's title, the key that changes with each step or counter, the countdown,
 * word search, and the badge letter.
 */
#include "screens/code_display.h"

#include <gtest/gtest.h>

using namespace keywell;

TEST(GroupCode, GroupsSixAndEightCharactersOnly) {
    const std::pair<QString, QString> cases[] = {
        {"123456", "123 456"},  {"12345678", "1234 5678"}, {"------", "--- ---"},
        {"1234567", "1234567"}, {"12345", "12345"},        {"", ""},
    };
    // Only lengths six and eight are split in half; any other length, the empty string included,
    // comes back unchanged.
    for (const auto& [code, shown] : cases)
        EXPECT_EQ(groupCode(code), shown) << code.toStdString();
}

TEST(AccountColor, FollowsTheSumOfTheTitlesUnits) {
    OtpAccount account;
    account.issuer = "A"; // 65 % 5 = 0
    EXPECT_EQ(accountColor(account).rgba(), 0xFF38BDF8u);
    account.issuer = "B"; // 66 % 5 = 1
    EXPECT_EQ(accountColor(account).rgba(), 0xFF34D399u);
    account.issuer = "";
    account.label = "E"; // the title falls back to the label: 69 % 5 = 4
    EXPECT_EQ(accountColor(account).rgba(), 0xFFF472B6u);
    OtpAccount same = account;
    same.id = "other";
    // The id takes no part in the colour: copies that differ only by id get the same one.
    EXPECT_EQ(accountColor(same), accountColor(account));
}

TEST(SlotKey, ChangesWithTheStepOrTheCounterOnly) {
    OtpAccount totp;
    totp.id = "a";
    totp.period = 30;
    // The TOTP key uses the step, now divided by the period: 59 / 30 = 1 and 60 / 30 = 2.
    EXPECT_EQ(slotKey(totp, 59), "a|1");
    EXPECT_EQ(slotKey(totp, 60), "a|2");
    OtpAccount hotp = totp;
    hotp.type = "hotp";
    hotp.counter = 7;
    EXPECT_EQ(slotKey(hotp, 59), "a|7");
    // A counter-based key ignores the time, so any instant gives the same key.
    EXPECT_EQ(slotKey(hotp, 6000), "a|7");
    OtpAccount broken = totp;
    broken.period = 0;
    EXPECT_EQ(slotKey(broken, 59), "a|-");
}

TEST(SecondsLeft, RunsFromThePeriodDownToOne) {
    OtpAccount account;
    account.period = 30;
    // The count is the period minus now modulo period: 60 % 30 = 0 gives 30, and 89 % 30 = 29
    // gives 1.
    EXPECT_EQ(secondsLeft(account, 60), 30);
    EXPECT_EQ(secondsLeft(account, 89), 1);
    account.period = 0; // counts as 1
    EXPECT_EQ(secondsLeft(account, 89), 1);
    account.period = -5;
    EXPECT_EQ(secondsLeft(account, 89), 1);
}

TEST(MatchesQuery, EveryWordInIssuerOrLabelInAnyOrderAndCase) {
    OtpAccount account;
    account.issuer = "GitHub";
    account.label = "ada@example.com";
    const std::pair<const char*, bool> cases[] = {
        {"", true},
        {"   ", true},
        {"git", true},
        {"ADA hub", true},
        {"example  GITHUB", true},
        {"gitlab", false},
        {"hub ada zz", false},
    };
    // A blank query matches everything, but every word must be found: "zz" alone fails the last
    // case.
    for (const auto& [query, expected] : cases)
        EXPECT_EQ(matchesQuery(account, query), expected) << query;
}

TEST(BadgeLetter, TakesOneWholeCharacter) {
    EXPECT_EQ(badgeLetter("github"), "G");
    EXPECT_EQ(badgeLetter(""), "?");
    // A base letter with its combining mark stays together.
    EXPECT_EQ(badgeLetter(QString::fromUtf16(u"\u0915\u093F\u0924")),
              QString::fromUtf16(u"\u0915\u093F"));
    // The emoji is a surrogate pair in UTF-16 and still counts as one character.
    EXPECT_EQ(badgeLetter(QString::fromUtf16(u"\U0001F511 key")),
              QString::fromUtf16(u"\U0001F511"));
}
