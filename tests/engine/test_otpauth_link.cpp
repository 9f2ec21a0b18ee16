/*
 * Tests parseOtpAuth and readOtpAuth, which turn an otpauth link into an OtpAccount. A link needs
 * the otpauth scheme, a "//" authority naming totp, hotp or steam, and a secret that decodes to a
 * long enough key. The path gives issuer and label, split at the first colon; an issuer parameter
 * overrides the path's issuer; algorithm, digits, period and counter parameters replace defaults.
 * readOtpAuth also reports why an out-of-range digits or period value was refused, and reports
 * None when a link simply cannot be read. Steam links are fixed at five characters, 30 seconds and
 * SHA1.
 */
#include "engine/otpauth_link.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

const QString kSecret = QStringLiteral("JBFHX9CSUMMI2IFV");

// Uses the default id choice, which gives every account a fresh id, as the last test shows.
std::optional<OtpAccount> parse(const char* text) {
    return parseOtpAuth(QString::fromUtf8(text));
}

} // namespace

TEST(OtpAuthLink, ReadsAFullLink) {
    // The surrounding spaces and newline are trimmed, '+' in the secret decodes to a space that is
    // then dropped, and "sha-256" becomes "SHA256".
    const auto account = parse("  otpauth://totp/Acme%20Co:ann@x.org?secret=jbsw+y3dp+ehpk+3pxp"
                               "&issuer=Acme+Co&algorithm=sha-256&digits=8&period=60\n");
    ASSERT_TRUE(account);
    EXPECT_FALSE(account->id.isEmpty());
    EXPECT_EQ(account->issuer, QStringLiteral("Acme Co"));
    EXPECT_EQ(account->label, QStringLiteral("ann@x.org"));
    EXPECT_EQ(account->secret, kSecret);
    EXPECT_EQ(account->algorithm, QStringLiteral("SHA256"));
    EXPECT_EQ(account->digits, 8);
    EXPECT_EQ(account->period, 60);
    EXPECT_EQ(account->type, QStringLiteral("totp"));
    EXPECT_EQ(account->counter, 0);

    // Without an id (code-only callers) the same account, the id left empty.
    const auto bare = parseOtpAuth(QStringLiteral("otpauth://totp/Acme%20Co:ann@x.org?secret=jbsw+"
                                                  "y3dp+ehpk+3pxp&issuer=Acme+Co&algorithm=sha-256"
                                                  "&digits=8&period=60"),
                                   AccountIdChoice::None);
    ASSERT_TRUE(bare);
    EXPECT_TRUE(bare->id.isEmpty());
    OtpAccount withoutId = *account;
    withoutId.id.clear();
    EXPECT_EQ(*bare, withoutId);
}

TEST(OtpAuthLink, DefaultsAndCounterLinks) {
    // An empty path gives an empty issuer and label, and the defaults are SHA1, 6 digits and 30
    // seconds.
    const auto totp = parse("otpauth://totp/?secret=JBFHX9CSUMMI2IFV");
    ASSERT_TRUE(totp);
    EXPECT_EQ(totp->issuer, QString());
    EXPECT_EQ(totp->label, QString());
    EXPECT_EQ(totp->algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(totp->digits, 6);
    EXPECT_EQ(totp->period, 30);

    // The scheme and type match in any case, a counter past 2^53 is read exactly, and period=0
    // passes for hotp although totp refuses it in a later test.
    const auto hotp =
        parse("OTPAUTH://HoTp/x?secret=JBFHX9CSUMMI2IFV&counter=-9007199254740993&period=0");
    ASSERT_TRUE(hotp);
    EXPECT_EQ(hotp->type, QStringLiteral("hotp"));
    EXPECT_EQ(hotp->counter, -9007199254740993LL);
    EXPECT_EQ(hotp->period, 0); // unused for counter-based accounts
}

TEST(OtpAuthLink, LabelAndIssuer) {
    struct Case {
        const char* link;
        const char* issuer;
        const char* label;
    };
    // Cases: an encoded colon splits like a plain one, the issuer parameter beats the path prefix,
    // and only the first colon splits, with each part trimmed. In the path '+' stays literal while
    // in the query it becomes a space. UTF-8 escapes decode, and a repeated issuer keeps its last
    // value.
    const Case cases[] = {
        {"otpauth://totp/Acme:ann?secret=JBFHX9CSUMMI2IFV", "Acme", "ann"},
        {"otpauth://totp/Acme%3Aann?secret=JBFHX9CSUMMI2IFV", "Acme", "ann"},
        {"otpauth://totp/Acme:ann?secret=JBFHX9CSUMMI2IFV&issuer=Other", "Other", "ann"},
        {"otpauth://totp/%20Acme%20:%20ann:b%20?secret=JBFHX9CSUMMI2IFV", "Acme", "ann:b"},
        {"otpauth://totp/a+b?secret=JBFHX9CSUMMI2IFV&issuer=c+d", "c d", "a+b"},
        {"otpauth://totp/caf%C3%A9?secret=JBFHX9CSUMMI2IFV&issuer=%C3%A9", "\u00e9", "caf\u00e9"},
        {"otpauth://totp/ann?secret=JBFHX9CSUMMI2IFV&issuer=A&issuer=B", "B", "ann"},
    };
    for (const Case& c : cases) {
        const auto account = parse(c.link);
        ASSERT_TRUE(account) << c.link;
        EXPECT_EQ(account->issuer, QString::fromUtf8(c.issuer)) << c.link;
        EXPECT_EQ(account->label, QString::fromUtf8(c.label)) << c.link;
    }
}

TEST(OtpAuthLink, ParameterValues) {
    struct Case {
        const char* query;
        const char* algorithm;
        int digits;
        qint64 period;
    };
    // Digits 5 to 10 are taken as given. "+8" form-decodes to " 8", which is not a whole number
    // and so counts as absent. "%2B8" decodes to "+8" and is accepted. "8.0" is refused and a
    // leading zero is fine. Algorithm names are uppercased with hyphens dropped, and unknown names
    // such as MD5 are kept. A period too large for 64 bits counts as absent, and the last period
    // wins.
    const Case cases[] = {
        {"&digits=5", "SHA1", 5, 30},
        {"&digits=7", "SHA1", 7, 30},
        {"&digits=8", "SHA1", 8, 30},
        {"&digits=10", "SHA1", 10, 30},
        {"&digits=+8", "SHA1", 6, 30}, // form decoding makes it " 8": not a number, so absent
        {"&digits=%2B8", "SHA1", 8, 30},
        {"&digits=8.0", "SHA1", 6, 30},
        {"&digits=08", "SHA1", 8, 30},
        {"&period=1", "SHA1", 6, 1},
        {"&period=3600", "SHA1", 6, 3600},
        {"&algorithm=sha-512", "SHA512", 6, 30},
        {"&algorithm=md5", "MD5", 6, 30},
        {"&period=60", "SHA1", 6, 60},
        {"&period=abc", "SHA1", 6, 30},
        {"&period=99999999999999999999", "SHA1", 6, 30},
        {"&period=45&period=15", "SHA1", 6, 15},
    };
    for (const Case& c : cases) {
        const auto account =
            parse((std::string("otpauth://totp/a?secret=JBFHX9CSUMMI2IFV") + c.query).c_str());
        ASSERT_TRUE(account) << c.query;
        EXPECT_EQ(account->algorithm, QString::fromLatin1(c.algorithm)) << c.query;
        EXPECT_EQ(account->digits, c.digits) << c.query;
        EXPECT_EQ(account->period, c.period) << c.query;
    }
}

TEST(OtpAuthLink, SecretForms) {
    // Lowercase letters, encoded spaces, trailing '=' padding and hyphens all reduce to the same
    // 16-character secret.
    for (const char* secret : {"jbakq3syrdoz7pza", "JBSW%20Y3DP%20EHPK%203PXP",
                               "JBFHX9CSUMMI2IFV====", "JBSW-Y3DP-EHPK-3PXP"}) {
        const auto account = parse((std::string("otpauth://totp/a?secret=") + secret).c_str());
        ASSERT_TRUE(account) << secret;
        EXPECT_EQ(account->secret, kSecret);
    }
}

TEST(OtpAuthLink, UnusableLinksGiveNone) {
    // Each gives no account: empty text, a bare secret, another scheme, an unknown type, no "//",
    // no secret, a secret too short or holding a character outside the alphabet, bytes that are
    // not UTF-8 (even in an ignored parameter), and a bad escape.
    for (const char* link : {
             "",
             "JBFHX9CSUMMI2IFV",
             "https://totp/a?secret=JBFHX9CSUMMI2IFV",
             "otpauth://motp/a?secret=JBFHX9CSUMMI2IFV",
             "otpauth:totp/a?secret=JBFHX9CSUMMI2IFV",
             "otpauth://totp/a",
             "otpauth://totp/a?secret=JBSWY3DPEHPK3PX",  // 9 bytes
             "otpauth://totp/a?secret=JBQTW2PLTVFD7EG4", // digit 0
             "otpauth://totp/a?secret=JBMZU1QFBPWX2VQY0",
             "otpauth://totp/%C3?secret=JBFHX9CSUMMI2IFV",          // label escape not UTF-8
             "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV&issuer=%FF", // parameter not UTF-8
             "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV&x=%E2%82",   // even an ignored one
             "otpauth://totp/a%zz?secret=JBFHX9CSUMMI2IFV",
         }) {
        EXPECT_FALSE(parse(link)) << link;
        // These links are unusable rather than out of range, so the problem stays None; a caller
        // can use that to tell them apart from refused values.
        EXPECT_EQ(readOtpAuth(QString::fromUtf8(link)).problem, AccountProblem::None) << link;
    }
}

TEST(OtpAuthLink, DigitsAndPeriodsNoServiceUsesAreRefusedWithTheReason) {
    // Digits must be 5 to 10 and a totp or steam period 1 to 3600. 4294967302 is 2^32 + 6, which
    // would read as 6 if cut to 32 bits, so it must still be refused as Digits.
    const struct {
        const char* query;
        AccountProblem problem;
    } cases[] = {
        {"totp/a?secret=JBFHX9CSUMMI2IFV&digits=4", AccountProblem::Digits},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&digits=11", AccountProblem::Digits},
        {"hotp/a?secret=JBFHX9CSUMMI2IFV&digits=0", AccountProblem::Digits},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&digits=-6", AccountProblem::Digits},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&digits=4294967302", AccountProblem::Digits},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&period=0", AccountProblem::Period},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&period=-30", AccountProblem::Period},
        {"totp/a?secret=JBFHX9CSUMMI2IFV&period=3601", AccountProblem::Period},
        {"steam/a?secret=JBFHX9CSUMMI2IFV&period=0", AccountProblem::Period},
    };
    for (const auto& c : cases) {
        const QString link = QStringLiteral("otpauth://") + QString::fromLatin1(c.query);
        const OtpAuthReading reading = readOtpAuth(link);
        EXPECT_FALSE(reading.account) << c.query;
        EXPECT_EQ(reading.problem, c.problem) << c.query;
        // Every reported problem must have text to show the user.
        EXPECT_FALSE(accountProblemText(c.problem).isEmpty());
    }
    // A counter-based account never uses its period.
    EXPECT_TRUE(parse("otpauth://hotp/a?secret=JBFHX9CSUMMI2IFV&period=99999"));
}

TEST(OtpAuthLink, SteamLinksGiveFiveCharacterAccounts) {
    // The steam type in any case, or encoder=steam on a totp link, gives a steam account; the
    // digits=6 given in the second link is overridden to 5.
    for (const char* link : {
             "otpauth://steam/Steam:gabe?secret=JBFHX9CSUMMI2IFV",
             "otpauth://STEAM/Steam:gabe?secret=JBFHX9CSUMMI2IFV&digits=6",
             "otpauth://totp/Steam:gabe?secret=JBFHX9CSUMMI2IFV&encoder=steam",
         }) {
        const auto account = parse(link);
        ASSERT_TRUE(account) << link;
        EXPECT_EQ(account->type, QStringLiteral("steam")) << link;
        EXPECT_EQ(account->digits, 5) << link;
        EXPECT_EQ(account->period, 30) << link;
        EXPECT_EQ(account->algorithm, QStringLiteral("SHA1")) << link;
        EXPECT_EQ(account->issuer, QStringLiteral("Steam")) << link;
        EXPECT_EQ(account->label, QStringLiteral("gabe")) << link;
    }
}

TEST(OtpAuthLink, EveryAccountGetsAFreshId) {
    const auto a = parse("otpauth://totp/a?secret=JBFHX9CSUMMI2IFV");
    const auto b = parse("otpauth://totp/a?secret=JBFHX9CSUMMI2IFV");
    // Both are checked before either is dereferenced below.
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
}

} // namespace keywell
