/*
 * Tests AES-CBC sealing and opening with a fixed 32-byte key and 16-byte IV. One known block
 * checks the ciphertext, and a changed key, a cut ciphertext or empty input must make opening
 * return nullopt. Key or IV lengths other than these throw invalid_argument.
 */
#include "crypto/aes_cbc.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

namespace {

const QByteArray key =
    QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const QByteArray iv = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

} // namespace

TEST(AesCbc, MatchesSp80038aAndAddsAPaddingBlock) {
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172a");
    const QByteArray sealed = aesCbcSeal(key, iv, plain);
    // The 16-byte plaintext seals to 32 bytes because a whole padding block is added, and only the
    // first block is compared with the known value.
    ASSERT_EQ(sealed.size(), 32);
    EXPECT_EQ(sealed.left(16).toHex(), "f58c4c04d6e5f1ba779eabfb5f7bfbd6");
    EXPECT_EQ(aesCbcOpen(key, iv, sealed), plain);
}

TEST(AesCbc, BadPaddingOrLengthGivesNone) {
    const QByteArray sealed = aesCbcSeal(key, iv, "a few words of text");
    QByteArray otherKey = key;
    otherKey[0] = char(otherKey[0] ^ 1);
    // The last block under another key decrypts to noise whose padding does not check out.
    EXPECT_EQ(aesCbcOpen(otherKey, iv, sealed), std::nullopt);
    // One byte short, the ciphertext is no longer a multiple of 16, so it cannot be opened.
    EXPECT_EQ(aesCbcOpen(key, iv, sealed.left(sealed.size() - 1)), std::nullopt);
    EXPECT_EQ(aesCbcOpen(key, iv, QByteArray()), std::nullopt);
    // A 16-byte key throws, so only 32-byte keys are accepted.
    EXPECT_THROW(aesCbcOpen(key.left(16), iv, sealed), std::invalid_argument);
    EXPECT_THROW(aesCbcSeal(key, iv.left(12), "x"), std::invalid_argument);
}
