/*
 * Checks argon2id against the RFC 9106 vector and against the output of the reference command line
 * tool. It also checks that argon2idAsync, awaited through keywell::test::await, gives the same
 * bytes and throws the same std::invalid_argument. As the vector shows, the arguments are password
 * and salt, then optional secret and associated data, then memory in KiB, passes, lanes and output
 * length.
 */
#include "crypto/argon2id.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

TEST(Argon2id, MatchesRfc9106Vector) {
    // RFC 9106 section 5.3: 4 lanes, 32 KiB, 3 passes, with secret and associated data.
    const QByteArray tag = argon2id(QByteArray(32, '\x01'), QByteArray(16, '\x02'),
                                    QByteArray(8, '\x03'), QByteArray(12, '\x04'), 32, 3, 4, 32);
    EXPECT_EQ(tag.toHex(), "0d640df58d78766c08c037a34a8b53c9d01ef0452d75b65eb52520e96b01e659");
}

TEST(Argon2id, MatchesTheArgon2CommandAtBackupParameters) {
    // echo -n "correct horse" | argon2 somesaltsomesalt -id -t 2 -k 19456 -p 1 -l 32 -r
    const QByteArray expected =
        QByteArray::fromHex("93da21ae87a3672d4f37913549b1cd3ee83abc1f1e4006a16f948e029ea2185e");
    // 19456 KiB, 2 passes and 1 lane match the command's -k, -t and -p flags. Both the direct and
    // the async form must agree with that independent result.
    EXPECT_EQ(argon2id("correct horse", "somesaltsomesalt", 19456, 2, 1, 32).toHex(),
              expected.toHex());
    EXPECT_EQ(
        keywell::test::await(argon2idAsync("correct horse", "somesaltsomesalt", 19456, 2, 1, 32))
            .toHex(),
        expected.toHex());
}

TEST(Argon2id, RefusedParametersThrowInvalidArgumentAlsoThroughTheAsyncForm) {
    EXPECT_THROW(argon2id("pw", "short", 64, 1, 1, 32), std::invalid_argument); // salt < 8
    // Zero passes, zero lanes and a zero output length are each refused, like the 5-byte salt
    // above.
    EXPECT_THROW(argon2id("pw", "saltsalt", 64, 0, 1, 32), std::invalid_argument);
    EXPECT_THROW(argon2id("pw", "saltsalt", 64, 1, 0, 32), std::invalid_argument);
    EXPECT_THROW(argon2id("pw", "saltsalt", 64, 1, 1, 0), std::invalid_argument);
    // The async form must carry the exception to the awaiting caller rather than finish with an
    // empty result.
    EXPECT_THROW(keywell::test::await(argon2idAsync("pw", "short", 64, 1, 1, 32)),
                 std::invalid_argument);
}
