/*
 * Checks the `code` command of the command-line tool against the oathtool program and against
 * fixed expected codes, running each as a child process and comparing standard output. totpLink
 * builds the otpauth links the tests pass in, and kSecret serves the tests that need known codes.
 * The tests cover random TOTP parameters, counter-based links, both ways of giving --at, links
 * that cannot be used, and usage errors, with exit code 0 for success, 1 for an unusable link and
 * 2 for a usage error.
 */
#include "crypto/random.h"
#include "engine/base32.h"
#include "run_cli.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace keywell {

namespace {

using test::runCli;
using test::runProgram;

const QString kSecret =
    QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ"); // "12345678901234567890"

QString totpLink(const QString& secret, const QString& algorithm, int digits, int period) {
    return QStringLiteral("otpauth://totp/Test:me?secret=%1&algorithm=%2&digits=%3&period=%4")
        .arg(secret, algorithm)
        .arg(digits)
        .arg(period);
}

} // namespace

TEST(CodeCommand, AgreesWithOathtool) {
    // The fixed seed makes every run draw the same times, digit counts and secret lengths, so a
    // failure can be repeated. The secret bytes come from crypto::randomBytes, which does not take
    // this generator, so they are not tied to the seed.
    QRandomGenerator random(20240601);
    const QStringList algorithms = {QStringLiteral("SHA1"), QStringLiteral("SHA256"),
                                    QStringLiteral("SHA512")};
    for (int round = 0; round < 12; ++round) {
        // Times are drawn below 2^33 = 8589934592 seconds, which includes times beyond the largest
        // 32-bit unsigned value, 4294967295.
        const qint64 at = static_cast<qint64>(random.bounded(Q_INT64_C(1) << 33));
        QStringList links;
        QStringList expected;
        for (const QString& algorithm : algorithms) {
            // oathtool takes 6 to 8 digits; 8 reaches the link as 8, the others as 6.
            const int digits = random.bounded(6, 9) == 8 ? 8 : 6;
            // Rounds 0, 3, 6 and 9 use a 60 s step and the rest use 30 s, so links with both step
            // lengths are compared.
            const int period = round % 3 == 0 ? 60 : 30;
            // random.bounded(10, 65) yields 10 to 64 bytes. These are encoded as base32 once, and
            // the same text feeds both the link and oathtool's -b option.
            const QString secret = base32Encode(crypto::randomBytes(random.bounded(10, 65)));
            links.append(totpLink(secret, algorithm, digits, period));
            // oathtool gets the same algorithm, digit count and period, with an "s" suffix as in
            // "30s". -N takes the time as "@<seconds>".
            const auto peer = runProgram(
                QStringLiteral("oathtool"),
                {QStringLiteral("--totp=") + algorithm, QStringLiteral("-b"), QStringLiteral("-d"),
                 QString::number(digits), QStringLiteral("-s"), QString::number(period) + u's',
                 QStringLiteral("-N"), QStringLiteral("@") + QString::number(at), secret});
            ASSERT_EQ(peer.exitCode, 0) << "oathtool (Debian package oathtool) must be installed";
            expected.append(peer.out.trimmed());
        }
        // All three links of a round go to one run, so our output lines must come out in argument
        // order to equal the expected list.
        const auto ours = runCli(
            QStringList{QStringLiteral("code"), QStringLiteral("--at"), QString::number(at)} +
            links);
        ASSERT_EQ(ours.exitCode, 0) << ours.err.toStdString();
        EXPECT_EQ(ours.outLines(), expected) << "at " << at;
    }
}

TEST(CodeCommand, CounterLinksAgreeWithOathtool) {
    // 4'294'967'296 is 2^32, which a 32-bit counter would hold as 0, so this case checks that the
    // counter reaches the code computation in full.
    for (qint64 counter : {0LL, 1LL, 9LL, 4'294'967'296LL}) {
        // Neither oathtool nor the link is given a digit count, so the outputs match only if both
        // use the same default length.
        const auto peer =
            runProgram(QStringLiteral("oathtool"), {QStringLiteral("-b"), QStringLiteral("-c"),
                                                    QString::number(counter), kSecret});
        ASSERT_EQ(peer.exitCode, 0);
        const auto ours = runCli(
            {QStringLiteral("code"),
             QStringLiteral("otpauth://hotp/x?secret=%1&counter=%2").arg(kSecret).arg(counter)});
        EXPECT_EQ(ours.exitCode, 0);
        EXPECT_EQ(ours.out, peer.out) << counter;
    }
}

TEST(CodeCommand, RfcTimesAndTheAtForms) {
    // The second expected code, 07081804, starts with a zero, so the code must be printed padded
    // to all 8 digits, not as a plain number.
    const QString link = totpLink(kSecret, QStringLiteral("SHA1"), 8, 30);
    // The joined "--at=59" form is used here before the link. Below, the separate form comes after
    // the link, showing --at may follow the links.
    EXPECT_EQ(runCli({QStringLiteral("code"), QStringLiteral("--at=59"), link}).out,
              QStringLiteral("94287082\n"));
    EXPECT_EQ(
        runCli({QStringLiteral("code"), link, QStringLiteral("--at"), QStringLiteral("1111111109")})
            .out,
        QStringLiteral("07081804\n"));
    // Without --at the code is the one of the current time step: 8 digits either way.
    const auto now = runCli({QStringLiteral("code"), link});
    EXPECT_EQ(now.exitCode, 0);
    EXPECT_EQ(now.out.trimmed().size(), 8);
}

TEST(CodeCommand, UnusableLinkIsNamedWithoutItsSecret) {
    const QString good = totpLink(kSecret, QStringLiteral("SHA1"), 8, 30);
    // This secret is expected to be refused. Its first eight characters are checked below to stay
    // off standard error.
    const QString shortSecret = QStringLiteral("otpauth://totp/x?secret=JBSWY3DPEHPK3PX");
    const QString zeroPeriod = totpLink(kSecret, QStringLiteral("SHA1"), 6, 0);
    const auto result = runCli({QStringLiteral("code"), QStringLiteral("--at"),
                                QStringLiteral("59"), shortSecret, good, zeroPeriod});
    // Exit 1 even though the middle link still prints its code. Usable links give output, and
    // unusable ones are reported by position as "link N of M".
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, QStringLiteral("94287082\n"));
    EXPECT_TRUE(result.err.contains(QStringLiteral("link 1 of 3")));
    EXPECT_TRUE(result.err.contains(QStringLiteral("link 3 of 3")));
    // Neither secret may appear in the error text, not even its first eight characters.
    EXPECT_FALSE(result.err.contains(QStringLiteral("JBSWY3DP")));
    EXPECT_FALSE(result.err.contains(kSecret));
}

TEST(CodeCommand, UsageErrorsAndHelp) {
    const QString link = totpLink(kSecret, QStringLiteral("SHA1"), 6, 30);
    // The cases are: no link, --at without a link, --at with no value, --at followed by a link
    // instead of a number, a fractional time, and a time with 20 digits (above 2^63 − 1 ≈
    // 9.22e18). The last case is an unknown option that carries a secret. Each must exit with 2,
    // print nothing and keep the secret off standard error.
    const QList<QStringList> usageErrors = {
        {QStringLiteral("code")},
        {QStringLiteral("code"), QStringLiteral("--at"), QStringLiteral("59")},
        {QStringLiteral("code"), link, QStringLiteral("--at")},
        {QStringLiteral("code"), QStringLiteral("--at"), link},
        {QStringLiteral("code"), QStringLiteral("--at=1.5"), link},
        {QStringLiteral("code"), QStringLiteral("--at=99999999999999999999"), link},
        {QStringLiteral("code"), QStringLiteral("--secret=") + kSecret, link},
    };
    for (const QStringList& arguments : usageErrors) {
        const auto result = runCli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_FALSE(result.err.contains(kSecret)) << result.err.toStdString();
    }
    const auto help = runCli({QStringLiteral("code"), QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.startsWith(QStringLiteral("Usage: keywell-cli code [--at UNIX_SECONDS]")));
    // After "--" everything is a link, so "--help" there is just an unusable link.
    const auto literal =
        runCli({QStringLiteral("code"), QStringLiteral("--"), QStringLiteral("--help")});
    // Exit 1 rather than 2 shows that "--help" was taken as a link, not as an option.
    EXPECT_EQ(literal.exitCode, 1);
}

} // namespace keywell
