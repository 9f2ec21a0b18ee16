/*
 * Checks PBKDF2 with HMAC-SHA-256 and with HMAC-SHA-1 against published vectors. The cases include
 * passwords and salts with embedded zero bytes, output lengths that are not a multiple of the hash
 * size, an empty password and salt, and refused parameters. pbkdf2Sha256Async, awaited through
 * keywell::test::await, must give the same key as the direct call and throw the same
 * std::invalid_argument.
 */
#include "crypto/pbkdf2.h"
#include "support/await.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

namespace {

// One vector. The key length passed to the function comes from the length of the expected hex, so
// every entry sets its own output size.
struct Pbkdf2Vector {
    QByteArray password;
    QByteArray salt;
    int iterations;
    const char* keyHex;
};

// RFC 7914 section 11 and the RFC 6070 inputs with HMAC-SHA-256.
const Pbkdf2Vector vectors[] = {
    {"passwd", "salt", 1,
     "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77"
     "ef317c71b845b1e30bd509112041d3a19783"},
    {"Password", "NaCl", 80000,
     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56a1d425a1225833549adb841b51c9"
     "b3176a272bdebba1d078478f62b397f33c8d"},
    {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
    {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
    {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
     "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
     "89b69d0516f829893c696226650a8687"},
};

} // namespace

TEST(Pbkdf2Sha256, MatchesPublishedVectors) {
    for (const auto& vector : vectors) {
        const QByteArray expected = QByteArray::fromHex(vector.keyHex);
        // expected.size() is a qsizetype, so it is cast to the int length the function takes.
        EXPECT_EQ(pbkdf2Sha256(vector.password, vector.salt, vector.iterations,
                               static_cast<int>(expected.size()))
                      .toHex(),
                  expected.toHex())
            << vector.password.constData() << " " << vector.iterations;
    }
}

// An empty password and salt are valid PBKDF2 input, so they must give a key and not an exception.
TEST(Pbkdf2Sha256, AcceptsEmptyPasswordAndSalt) {
    // Same as `openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt hexpass: ... iter:1 PBKDF2`.
    EXPECT_EQ(pbkdf2Sha256({}, {}, 1, 32).toHex(),
              "f7ce0b653d2d72a4108cf5abe912ffdd777616dbbb27a70e8204f3ae2d0f6fad");
}

TEST(Pbkdf2Sha256, RefusesNonsenseParameters) {
    // Zero iterations and a zero output length throw.
    EXPECT_THROW(pbkdf2Sha256("pw", "salt", 0, 32), std::invalid_argument);
    EXPECT_THROW(pbkdf2Sha256("pw", "salt", 1, 0), std::invalid_argument);
    // Negative iterations must reach the awaiting caller as the same exception.
    EXPECT_THROW(keywell::test::await(pbkdf2Sha256Async("pw", "salt", -5, 32)),
                 std::invalid_argument);
}

// Must equal the 4096-iteration entry of the direct vectors.
TEST(Pbkdf2Sha256, AsyncGivesTheSameKey) {
    EXPECT_EQ(keywell::test::await(pbkdf2Sha256Async("password", "salt", 4096, 32)).toHex(),
              "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43");
}

TEST(Pbkdf2Sha1, MatchesRfc6070) {
    // SHA-1 yields 20-byte blocks, so the first three entries fill exactly one block and the last
    // one cuts it to 16 bytes.
    const Pbkdf2Vector sha1Vectors[] = {
        {"password", "salt", 1, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {QByteArray("pass\0word", 9), QByteArray("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& vector : sha1Vectors) {
        const QByteArray expected = QByteArray::fromHex(vector.keyHex);
        EXPECT_EQ(pbkdf2Sha1(vector.password, vector.salt, vector.iterations,
                             static_cast<int>(expected.size()))
                      .toHex(),
                  expected.toHex())
            << vector.iterations;
    }
    EXPECT_THROW(pbkdf2Sha1("pw", "salt", 0, 32), std::invalid_argument);
}
