/*
 * Checks the hotp function against fixed expected codes. It covers six-digit codes for counters 0
 * to 9, eight-digit codes for 30-second time steps under three hashes, how the algorithm name
 * picks the hash, digit counts with zero padding and the range limits, and unusual keys and
 * counters. Each check passes a seed, a counter, an algorithm name and a digit count, and compares
 * the returned string.
 */
#include "engine/hotp.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

// Each seed's length equals its hash's output size: 20 bytes for SHA-1, 32 for SHA-256 and 64 for
// SHA-512.
const QByteArray kSha1Seed("12345678901234567890");
const QByteArray kSha256Seed("12345678901234567890123456789012");
const QByteArray kSha512Seed("1234567890123456789012345678901234567890123456789012345678901234");

} // namespace

TEST(Hotp, Rfc4226AppendixD) {
    const char* expected[] = {"755224", "287082", "359152", "969429", "338314",
                              "254676", "287922", "162583", "399871", "520489"};
    // The counter is also the array index, so expected[counter] is the code for that counter and
    // the streamed counter names the failing row.
    for (int counter = 0; counter < 10; ++counter)
        EXPECT_EQ(hotp(kSha1Seed, counter, QStringLiteral("SHA1"), 6), expected[counter])
            << counter;
}

TEST(Hotp, Rfc6238AppendixB) {
    struct Row {
        qint64 time;
        const char* sha1;
        const char* sha256;
        const char* sha512;
    };
    const Row rows[] = {
        {59, "94287082", "46119246", "90693936"},
        {1111111109, "07081804", "68084774", "25091201"},
        {1111111111, "14050471", "67062674", "99943326"},
        {1234567890, "89005924", "91819424", "93441116"},
        {2000000000, "69279037", "90698825", "38618901"},
        {20000000000, "65353130", "77737706", "47863826"},
    };
    for (const Row& row : rows) {
        // Integer division gives the step, so time 59 is step 1 and 1111111109 is step 37037036;
        // the fraction of a step is dropped, not rounded.
        const qint64 step = row.time / 30;
        EXPECT_EQ(hotp(kSha1Seed, step, QStringLiteral("SHA1"), 8), row.sha1) << row.time;
        EXPECT_EQ(hotp(kSha256Seed, step, QStringLiteral("SHA256"), 8), row.sha256) << row.time;
        EXPECT_EQ(hotp(kSha512Seed, step, QStringLiteral("SHA512"), 8), row.sha512) << row.time;
    }
}

TEST(Hotp, AlgorithmNameChoosesTheHash) {
    // Any case selects SHA-256/512; every other name falls back to SHA-1.
    EXPECT_EQ(hotp(kSha256Seed, 1, QStringLiteral("sha256"), 8), "46119246");
    EXPECT_EQ(hotp(kSha512Seed, 1, QStringLiteral("Sha512"), 8), "90693936");
    // A hyphenated "SHA-256" is not one of the matched names, so it gives the SHA-1 code, the same
    // one the time-59 row expects.
    for (const char* name : {"SHA-256", "MD5", "", "SHA1"})
        EXPECT_EQ(hotp(kSha1Seed, 1, QString::fromLatin1(name), 8), "94287082") << name;
}

TEST(Hotp, DigitCountsPadAndNeverOverflow) {
    // Truncated value 1164003784 at counter 36: 6 digits keep two leading zeros.
    EXPECT_EQ(hotp(kSha1Seed, 36, QStringLiteral("SHA1"), 6), "003784");
    EXPECT_EQ(hotp(kSha1Seed, 1, QStringLiteral("SHA1"), 1), "2");
    // Eighteen digits show the whole truncated value 1094287082, left-padded with eight zeros.
    EXPECT_EQ(hotp(kSha1Seed, 1, QStringLiteral("SHA1"), 18), "000000001094287082");
    EXPECT_EQ(hotp(kSha1Seed, 7, QStringLiteral("SHA512"), 10), "0022588359");
    // Zero and nineteen digits both throw, so the accepted digit counts are 1 through 18.
    EXPECT_THROW(hotp(kSha1Seed, 1, QStringLiteral("SHA1"), 0), std::out_of_range);
    EXPECT_THROW(hotp(kSha1Seed, 1, QStringLiteral("SHA1"), 19), std::out_of_range);
}

TEST(Hotp, AnyKeyAndCounterWork) {
    // A negative counter is taken as its two's-complement bytes; the empty key is a valid key.
    EXPECT_EQ(hotp(kSha1Seed, -1, QStringLiteral("SHA1"), 6), "094451");
    EXPECT_EQ(hotp(QByteArray(), 5, QStringLiteral("SHA1"), 6), "435986");
    // Alternating keys must not reuse each other's cached state.
    EXPECT_EQ(hotp(kSha256Seed, 1, QStringLiteral("SHA1"), 6),
              HotpGenerator(kSha256Seed, QStringLiteral("SHA1")).code(1, 6));
    // Run right after a different key, this must still give the counter-1 code from the first
    // test.
    EXPECT_EQ(hotp(kSha1Seed, 1, QStringLiteral("SHA1"), 6), "287082");
}

} // namespace keywell
