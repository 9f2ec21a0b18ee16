/*
 * Checks the one-shot hmac function and the keyed Hmac object for SHA-1, SHA-256 and SHA-512
 * against published answers. A keyed Hmac is built once from a key and then signs any number of
 * messages. Every message must get the same MAC that hmac gives for that key and message, across
 * key lengths on both sides of each block size. hmacSize must match the length of each output.
 */
#include "crypto/hmac.h"
#include "crypto/random.h"

#include <gtest/gtest.h>

namespace keywell::crypto {

namespace {

struct HmacCase {
    HmacHash hash;
    QByteArray key;
    QByteArray message;
    const char* hex;
};

// 131 bytes is over the 64-byte block of SHA-1 and SHA-256 and over the 128-byte block of SHA-512,
// so all three hashes take the key-hashing path.
const QByteArray kLongKey(131, '\xaa'); // longer than every block size: hashed first
const QByteArray kLongKeyText("Test Using Larger Than Block-Size Key - Hash Key First");

} // namespace

TEST(Hmac, KnownAnswers) {
    // RFC 2202 / RFC 4231 test cases, plus the empty key and message.
    const HmacCase cases[] = {
        {HmacHash::Sha1, "Jefe", "what do ya want for nothing?",
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {HmacHash::Sha1, kLongKey, kLongKeyText, "90d0dace1c1bdc957339307803160335bde6df2b"},
        {HmacHash::Sha1, "", "", "fbdb1d1b18aa6c08324b7d64b71fb76370690e1d"},
        {HmacHash::Sha256, "Jefe", "what do ya want for nothing?",
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {HmacHash::Sha256, kLongKey, kLongKeyText,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {HmacHash::Sha256, "", "",
         "b613679a0814d9ec772f95d778c35fc5ff1697c493715653c6c712144292c5ad"},
        {HmacHash::Sha512, "Jefe", "what do ya want for nothing?",
         "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea250554"
         "9758bf75c05a994a6d034f65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737"},
        {HmacHash::Sha512, kLongKey, kLongKeyText,
         "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f352"
         "6b56d037e05f2598bd0fd2215d6a1e5295e64f73f63f0aec8b915a985d786598"},
        {HmacHash::Sha512, "", "",
         "b936cee86c9f87aa5d3c6f2e84cb5a4239a5fe50480a6ec66b70ab5b1f4ac673"
         "0c6c515421b327ec1d69402e53dfb49ad7381eb067b338fd7b0cb22247225d47"},
    };
    for (const HmacCase& c : cases) {
        EXPECT_EQ(hmac(c.hash, c.key, c.message).toHex(), QByteArray(c.hex)) << c.hex;
        // The lengths must be 20, 32 and 64 bytes; the expected hex strings are 40, 64 and 128
        // characters long.
        EXPECT_EQ(hmac(c.hash, c.key, c.message).size(), hmacSize(c.hash));
    }
}

TEST(Hmac, KeyedStateGivesTheSameMacEveryTime) {
    // Signing another message in between must not change the first MAC, so each sign starts again
    // from the keyed state. A moved-to object must still sign with the same key.
    Hmac keyed(HmacHash::Sha256, QByteArray("Jefe"));
    const QByteArray first = keyed.sign(QByteArray("what do ya want for nothing?"));
    const QByteArray other = keyed.sign(QByteArray("something else"));
    EXPECT_EQ(keyed.sign(QByteArray("what do ya want for nothing?")), first);
    EXPECT_EQ(other, hmac(HmacHash::Sha256, "Jefe", "something else"));
    Hmac moved = std::move(keyed);
    EXPECT_EQ(moved.sign(QByteArray("what do ya want for nothing?")), first);
}

TEST(Hmac, KeyedStateAgreesWithOneOffForEveryKeyLength) {
    // Key lengths around both block sizes (64 and 128 bytes) take different paths.
    for (HmacHash hash : {HmacHash::Sha1, HmacHash::Sha256, HmacHash::Sha512}) {
        // Steps by one from 0 to 130, so 63, 64, 65, 127, 128 and 129 are all covered. It then
        // steps by 7 (130, 137, …, 200), which ends exactly at 200.
        for (int keyLength = 0; keyLength <= 200; keyLength += keyLength < 130 ? 1 : 7) {
            // Keys and messages are random on each run, so a failure prints the key and message
            // lengths, not the bytes.
            const QByteArray key = randomBytes(keyLength);
            Hmac keyed(hash, key);
            // 55, 56 and 64 sit where SHA-1 and SHA-256 padding starts to need an extra block; 300
            // spans several blocks.
            for (int messageLength : {0, 8, 55, 56, 64, 300}) {
                const QByteArray message = randomBytes(messageLength);
                EXPECT_EQ(keyed.sign(message), hmac(hash, key, message))
                    << keyLength << " " << messageLength;
            }
        }
    }
}

} // namespace keywell::crypto
