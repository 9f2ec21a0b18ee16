/*
 * Checks Ed25519 key derivation, signing and verification against the RFC 8032 vectors, and checks
 * how each call treats bad input. A key pair comes either from a 32-byte seed through
 * ed25519FromSeed or from ed25519Generate. Signing takes the seed and verifying takes the public
 * key. Malformed input to ed25519Verify gives false, while a seed of the wrong length throws
 * std::invalid_argument.
 */
#include "crypto/ed25519.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

namespace {

QByteArray hex(const char* text) {
    return QByteArray::fromHex(text);
}

// One vector: a 32-byte seed, the public key derived from it, a message (empty in the first
// entry), and the 64-byte signature.
struct Ed25519Vector {
    QByteArray seed, publicKey, message, signature;
};

// RFC 8032 section 7.1, tests 1 to 3.
const Ed25519Vector vectors[] = {
    {hex("9d61b19deffd5a60ba844af492ec2cc44449c5697b326919703bac031cae7f60"),
     hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"),
     {},
     hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc61e3970"
         "1cf9b46bd25bf5f0595bbe24655141438e7a100b")},
    {hex("4ccd089b28ff96da9db6c346ec114e0f5b8a319f35aba624da8cf6ed4fb8a6fb"),
     hex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c"), hex("72"),
     hex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085ac1e43e15996e458f3613"
         "d0f11d8c387b2eaeb4302aeeb00d291612bb0c00")},
    {hex("c5aa8df43f9f837bedb7442f31dcb7b166d38535076f094b85ce3a2e0b4458f7"),
     hex("fc51cd8e6218a1a38da47ed00230f0580816ed13ba3303ac5deb911548908025"), hex("af82"),
     hex("6291d657deec24024827e69c3abe01a30ce548a284743a445e3680d7db5ac3ac18ff9b538d16f290ae67f760"
         "984dc6594a7c15e9716ed28dc027beceea1ec40a")},
};

} // namespace

TEST(Ed25519, MatchesRfc8032Vectors) {
    for (const auto& v : vectors) {
        // The pair must keep the seed it was built from, and its public key must match the
        // published one. Ed25519 signing is deterministic, so the signature must match byte for
        // byte.
        const Ed25519KeyPair pair = ed25519FromSeed(v.seed);
        EXPECT_EQ(pair.seed, v.seed);
        EXPECT_EQ(pair.publicKey.toHex(), v.publicKey.toHex());
        EXPECT_EQ(ed25519Sign(v.seed, v.message).toHex(), v.signature.toHex());
        EXPECT_TRUE(ed25519Verify(v.publicKey, v.message, v.signature));
    }
}

TEST(Ed25519, VerifyRefusesChangedOrMalformedInputWithoutThrowing) {
    // The third entry has a two-byte message, so the message can be changed; it also serves as the
    // base for every refused case.
    const Ed25519Vector& v = vectors[2];
    QByteArray badSignature = v.signature;
    // XOR with 0x40 changes one bit of signature byte 5.
    badSignature[5] = static_cast<char>(badSignature.at(5) ^ 0x40);
    EXPECT_FALSE(ed25519Verify(v.publicKey, v.message, badSignature));
    // The message differs only in its last bit from the signed one.
    EXPECT_FALSE(ed25519Verify(v.publicKey, hex("af83"), v.signature));
    EXPECT_FALSE(ed25519Verify(vectors[1].publicKey, v.message, v.signature));
    // A 31-byte key, a 63-byte signature and all-empty inputs must each give false instead of
    // throwing.
    EXPECT_FALSE(ed25519Verify(v.publicKey.left(31), v.message, v.signature));
    EXPECT_FALSE(ed25519Verify(v.publicKey, v.message, v.signature.left(63)));
    EXPECT_FALSE(ed25519Verify({}, {}, {}));
    // A public key that is not a point on the curve.
    EXPECT_FALSE(ed25519Verify(QByteArray(32, '\xff'), v.message, v.signature));
}

// Two generated seeds must be 32 bytes and differ. Deriving again from a seed must give the same
// public key, and a signature must verify only under its own key.
TEST(Ed25519, GeneratedPairsSignAndDiffer) {
    const Ed25519KeyPair a = ed25519Generate();
    const Ed25519KeyPair b = ed25519Generate();
    EXPECT_EQ(a.seed.size(), 32);
    EXPECT_NE(a.seed, b.seed);
    EXPECT_EQ(ed25519FromSeed(a.seed).publicKey, a.publicKey);
    EXPECT_TRUE(ed25519Verify(a.publicKey, "hello", ed25519Sign(a.seed, "hello")));
    EXPECT_FALSE(ed25519Verify(b.publicKey, "hello", ed25519Sign(a.seed, "hello")));
}

TEST(Ed25519, RefusesSeedsOfAnotherLength) {
    // A shorter seed and a longer input both throw, whether passed to derivation or to signing.
    EXPECT_THROW(ed25519FromSeed(QByteArray(31, 'x')), std::invalid_argument);
    EXPECT_THROW(ed25519Sign(QByteArray(64, 'x'), "m"), std::invalid_argument);
}
