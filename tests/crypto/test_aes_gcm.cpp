/*
 * Checks the AES-256-GCM pair aesGcmSeal and aesGcmOpen against published vectors, then shows that
 * opening fails when any input is altered and that both calls throw on a wrong key or nonce
 * length. Each vector gives key, nonce, plaintext, associated data and the expected ciphertext and
 * tag. Sealing must reproduce both outputs, and opening the published pair must give back the
 * plaintext. A failed authentication does not throw: aesGcmOpen returns a value that tests as
 * false, while a bad size throws std::invalid_argument.
 */
#include "crypto/aes_gcm.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so a typo in a vector shortens the
// bytes instead of failing here.
QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// The AES-256 test cases 13, 14 and 16 of the GCM paper (McGrew and Viega, as used by NIST).
struct GcmVector {
    QByteArray key, nonce, plaintext, associatedData, ciphertext, tag;
};

// The first entry has no plaintext and no associated data, so only the tag is checked. The second
// encrypts one 16-byte block. The third has 60 bytes of plaintext, which is not a multiple of the
// block size, and 20 bytes of associated data.
const GcmVector vectors[] = {
    {hex("0000000000000000000000000000000000000000000000000000000000000000"),
     hex("000000000000000000000000"),
     {},
     {},
     {},
     hex("530f8afbc74536b9a963b4f1c4cb738b")},
    {hex("0000000000000000000000000000000000000000000000000000000000000000"),
     hex("000000000000000000000000"),
     hex("00000000000000000000000000000000"),
     {},
     hex("cea7403d4d606b6e074ec5d3baf39d18"),
     hex("d0d1c8a799996bf0265b98b5d48ab919")},
    {hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"),
     hex("cafebabefacedbaddecaf888"),
     hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a721c3c0c95956809532fcf0e24"
         "49a6b525b16aedf5aa0de657ba637b39"),
     hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
     hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa8cb08e48590dbb3da7b08b10"
         "56828838c5f61e6393ba7a0abcc9f662"),
     hex("76fc6ece0f4e1768cddf8853bb2d551b")},
};

} // namespace

// Sealing and opening are checked separately for each vector, so a decrypt fault cannot hide
// behind a matching encrypt. Comparing hex text makes a failure print readable values.
TEST(AesGcm, MatchesPublishedVectorsBothWays) {
    for (const auto& v : vectors) {
        const Sealed sealed = aesGcmSeal(v.key, v.nonce, v.plaintext, v.associatedData);
        EXPECT_EQ(sealed.ciphertext.toHex(), v.ciphertext.toHex());
        EXPECT_EQ(sealed.tag.toHex(), v.tag.toHex());
        EXPECT_EQ(aesGcmOpen(v.key, v.nonce, v.ciphertext, v.tag, v.associatedData), v.plaintext);
    }
}

TEST(AesGcm, AnyChangeFailsToOpen) {
    // Uses the third entry because it is the only one with non-empty ciphertext and associated
    // data; flipping byte 10 or 3 of an empty array would index out of range.
    const GcmVector& v = vectors[2];
    // Takes the array by value, so each call returns a changed copy and the shared vector stays
    // intact; XOR with 0x01 changes only the lowest bit of one byte.
    auto flipped = [](QByteArray bytes, int at) {
        bytes[at] = static_cast<char>(bytes.at(at) ^ 0x01);
        return bytes;
    };
    EXPECT_FALSE(aesGcmOpen(flipped(v.key, 31), v.nonce, v.ciphertext, v.tag, v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, flipped(v.nonce, 0), v.ciphertext, v.tag, v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, flipped(v.ciphertext, 10), v.tag, v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext, flipped(v.tag, 15), v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext, v.tag, flipped(v.associatedData, 3)));
    // Leaving out the associated data must fail too, as must a ciphertext one byte short, a tag
    // cut to 12 bytes, and an empty tag, so the opener does not accept shortened tags.
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext, v.tag, {}));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext.chopped(1), v.tag, v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext, v.tag.left(12), v.associatedData));
    EXPECT_FALSE(aesGcmOpen(v.key, v.nonce, v.ciphertext, {}, v.associatedData));
}

// A 32-byte key and a 12-byte nonce pass; 16- and 33-byte keys and 8- and 16-byte nonces each
// throw. The three-argument seal calls rely on the associated data defaulting.
TEST(AesGcm, RefusesWrongKeyOrNonceSizes) {
    const QByteArray key(32, 'k'), nonce(12, 'n');
    EXPECT_THROW(aesGcmSeal(key.left(16), nonce, "x"), std::invalid_argument);
    EXPECT_THROW(aesGcmSeal(key, nonce.left(8), "x"), std::invalid_argument);
    EXPECT_THROW(aesGcmOpen(key + "k", nonce, "x", QByteArray(16, 't')), std::invalid_argument);
    EXPECT_THROW(aesGcmOpen(key, QByteArray(16, 'n'), "x", QByteArray(16, 't')),
                 std::invalid_argument);
}
