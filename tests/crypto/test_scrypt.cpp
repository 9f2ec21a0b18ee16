/*
 * Checks scrypt against both RFC 7914 vectors and checks that malformed or oversized cost
 * parameters throw std::invalid_argument. The vectors show the argument order: password, salt, N,
 * r, p, then output length.
 */
#include "crypto/scrypt.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keywell::crypto;

TEST(Scrypt, MatchesRfc7914) {
    EXPECT_EQ(scrypt({}, {}, 16, 1, 1, 64).toHex(),
              "77d6576238657b203b19ca42c18a0497f16b4844e3074ae8dfdffa3fede21442fcd0069ded0948f8"
              "326a753a0fc81f17e8d3e0fb2e0d3628cf35e20c38d18906");
    EXPECT_EQ(scrypt("password", "NaCl", 1024, 8, 16, 64).toHex(),
              "fdbabe1c9d3472007856e7190d01e9fe7c6ad7cbc8237830e77376634b3731622eaf30d92e22a388"
              "6ff109279d9830dac727afb94a83ee6d8360cbdfa2cc0640");
}

TEST(Scrypt, RefusesParametersBeyondTheMemoryBoundOrMalformed) {
    // 2^20 * 8 * 128 bytes = 1 GiB: over the 256 MiB bound, refused before any allocation.
    EXPECT_THROW(scrypt("pw", "salt", quint64(1) << 20, 8, 1, 32), std::invalid_argument);
    // N must be a power of two and above 1: both 1000 and 1 are refused.
    EXPECT_THROW(scrypt("pw", "salt", 1000, 8, 1, 32), std::invalid_argument); // not a power of 2
    EXPECT_THROW(scrypt("pw", "salt", 1, 8, 1, 32), std::invalid_argument);
    // r of zero and p of zero are refused too, even though N=16 is valid.
    EXPECT_THROW(scrypt("pw", "salt", 16, 0, 1, 32), std::invalid_argument);
    EXPECT_THROW(scrypt("pw", "salt", 16, 1, 0, 32), std::invalid_argument);
    // A huge r cannot overflow the bound's arithmetic.
    EXPECT_THROW(scrypt("pw", "salt", quint64(1) << 62, 0xFFFFFFFF, 1, 32), std::invalid_argument);
}
