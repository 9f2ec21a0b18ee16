/*
 * Tests the `parse` command, which turns each text argument into one stored-form JSON line per
 * account. A single otpauth link gives one line and a migration link can give several.
 * migrationLink builds such a link from fixed bytes. The tests check field order and
 * normalization, failures reported by position without echoing the text, the limits on digits and
 * period, and usage errors.
 */
#include "run_cli.h"

#include <QRegularExpression>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

using test::runCli;

// A migration payload with two accounts ("Acme:ann" SHA-256 8 digits, and "bob" counter-based
// at 5), Base64 of the Protocol Buffers bytes.
QString migrationLink() {
    const QByteArray payload = QByteArray::fromHex(
        "0a1c0a0a48656c6c6f21deadbeef120841636d653a616e6e200228023002" // account 1
        "0a1b0a0a48656c6c6f21deadbeef1203626f621a0442616e6b30013805"   // account 2
        "1001");                                                       // version
    // The Base64 text is also percent-encoded so that '+', '/' and '=' survive as a query value.
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(payload.toBase64().toPercentEncoding());
}

} // namespace

TEST(ParseCommand, PrintsOneStoredFormObjectPerAccount) {
    // The secret is given in lower case with '+' between groups. The expected line shows it in
    // upper case with the '+' characters removed, and shows SHA1, 6 digits and 30 s filled in
    // where the link gives none.
    const auto result =
        runCli({QStringLiteral("parse"),
                QStringLiteral("otpauth://hotp/Acme:ann?secret=jbsw+y3dp+ehpk+3pxp&counter=7"),
                migrationLink()});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const QStringList lines = result.outLines();
    ASSERT_EQ(lines.size(), 3);
    // The pattern fixes the key order and every value. Only the id may vary, as any run of
    // lowercase letters and digits.
    const QRegularExpression first(
        QStringLiteral(R"(^\{"id":"[0-9a-z]+","issuer":"Acme","label":"ann",)"
                       R"("secret":"JBSWY3DPEHPK3PXP","algorithm":"SHA1","digits":6,"period":30,)"
                       R"("type":"hotp","counter":7\}$)"));
    EXPECT_TRUE(first.match(lines[0]).hasMatch()) << lines[0].toStdString();

    const auto second = nlohmann::ordered_json::parse(lines[1].toStdString());
    EXPECT_EQ(second["issuer"], "Acme");
    EXPECT_EQ(second["label"], "ann");
    EXPECT_EQ(second["algorithm"], "SHA256");
    EXPECT_EQ(second["digits"], 8);
    EXPECT_EQ(second["type"], "totp");
    const auto third = nlohmann::ordered_json::parse(lines[2].toStdString());
    EXPECT_EQ(third["issuer"], "Bank");
    EXPECT_EQ(third["label"], "bob");
    EXPECT_EQ(third["type"], "hotp");
    EXPECT_EQ(third["counter"], 5);
    // The two accounts from one migration link must get different ids.
    EXPECT_NE(second["id"], third["id"]);
}

TEST(ParseCommand, UnusableTextFailsWithoutEchoingIt) {
    // This secret ends in '0' and '1', which are outside the base32 alphabet, so this link is
    // refused.
    const QString secretLike = QStringLiteral("otpauth://totp/x?secret=JBUTY8KNMOIW9B23");
    const auto result = runCli({QStringLiteral("parse"), QStringLiteral("hello"), secretLike,
                                QStringLiteral("otpauth://totp/ok?secret=JBFHX9CSUMMI2IFV")});
    EXPECT_EQ(result.exitCode, 1);
    // Only the third text yields an account. The first two are reported as "text N of 3".
    EXPECT_EQ(result.outLines().size(), 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("text 1 of 3")));
    EXPECT_TRUE(result.err.contains(QStringLiteral("text 2 of 3")));
    EXPECT_FALSE(result.err.contains(QStringLiteral("JBSWY3DP")));
    // Even text that is not a link, like "hello", must not be echoed.
    EXPECT_FALSE(result.err.contains(QStringLiteral("hello")));
}

TEST(ParseCommand, SevenDigitsAreKeptAndDigitsNoServiceUsesAreRefusedWithTheReason) {
    // Seven digits and a 20 s period are kept as given, not changed to other values.
    const auto kept = runCli({QStringLiteral("parse"),
                              QStringLiteral("otpauth://totp/X:y?secret=5OO1DCXFUHKPQ5EJP0HTCMVNEJ"
                                             "&digits=7&period=20&algorithm=SHA256")});
    ASSERT_EQ(kept.exitCode, 0);
    const auto account = nlohmann::ordered_json::parse(kept.outLines().value(0).toStdString());
    EXPECT_EQ(account["digits"], 7);
    EXPECT_EQ(account["period"], 20);

    // Twelve digits and a 7200 s period lie outside the ranges quoted in the errors. Both are
    // refused in one run, and each reason is reported.
    const auto refused =
        runCli({QStringLiteral("parse"),
                QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&digits=12"),
                QStringLiteral("otpauth://totp/x?secret=JBFHX9CSUMMI2IFV&period=7200")});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_TRUE(refused.err.contains(QStringLiteral("5 to 10 digits")))
        << refused.err.toStdString();
    EXPECT_TRUE(refused.err.contains(QStringLiteral("1 to 3600 seconds")));
    EXPECT_FALSE(refused.err.contains(QStringLiteral("JBSWY3DP")));
}

TEST(ParseCommand, UsageErrorsAndHelp) {
    EXPECT_EQ(runCli({QStringLiteral("parse")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("parse"), QStringLiteral("--x")}).exitCode, 2);
    const auto help = runCli({QStringLiteral("parse"), QStringLiteral("-h")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: keywell-cli parse TEXT...")));
}

} // namespace keywell
