/*
 * Checks the Base32 helpers used for account secrets. normalizeSecret upper-cases the text and
 * strips white space, padding and dashes. base32Decode accepts those typed forms and throws
 * Base32FormatError naming the first bad character. validSecret accepts 10 decoded bytes but not
 * 9. base32Encode writes upper-case text with no padding, and every length from 1 to 64 decodes
 * back to its bytes.
 */
#include "crypto/random.h"
#include "engine/base32.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

// Returns the exception text, or "no error" when decoding succeeds, so tests can compare messages;
// any other exception type still escapes and fails the test.
std::string decodeError(const QString& text) {
    try {
        base32Decode(text);
    } catch (const Base32FormatError& error) {
        return error.what();
    }
    return "no error";
}

} // namespace

TEST(Base32, NormalizeRemovesUnicodeWhiteSpacePaddingAndDashes) {
    // Tab, line breaks, no-break space, ogham space, em space, line separator, narrow no-break
    // space, ideographic space.
    const QString spaced =
        QStringLiteral("jbsw y3dp\tehpk\n3pxp\r\u00a0\u1680\u2003\u2028\u202f\u3000"
                       "-==");
    // Lower case, ASCII and Unicode spaces, trailing dashes and "=" must all reduce to the same 16
    // upper-case characters.
    EXPECT_EQ(normalizeSecret(spaced), QStringLiteral("JBFHX9CSUMMI2IFV"));
}

TEST(Base32, TypedFormsDecodeLikeTheCleanForm) {
    const QByteArray clean = base32Decode(QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(clean, QByteArray("Hello!\xde\xad\xbe\xef"));
    for (const char* typed :
         {"jbswy3dpehpk3pxp", "JBSW Y3DP EHPK 3PXP", "JBFHX9CSUMMI2IFV====", "JBSW-Y3DP-EHPK-3PXP"})
        EXPECT_EQ(base32Decode(QString::fromLatin1(typed)), clean) << typed;
}

TEST(Base32, FormatErrorsNameTheFirstBadCharacter) {
    // Both an empty text and one made only of spaces, "=" and "-" normalize to nothing and report
    // "empty key".
    EXPECT_EQ(decodeError(QString()), "empty key");
    EXPECT_EQ(decodeError(QStringLiteral(" = - ")), "empty key");
    // 0, 1, 8 and 9 are outside the Base32 alphabet. The later "1" in each string is never the one
    // named, so the first bad character wins.
    for (const char* digit : {"0", "1", "8", "9"})
        EXPECT_EQ(decodeError(QStringLiteral("JBSW") + QLatin1String(digit) + "Y3DP1"),
                  std::string("bad key character ") + digit);
    // Reported after upper-casing, and as a whole character outside the basic plane.
    EXPECT_EQ(decodeError(QStringLiteral("abc!")), "bad key character !");
    // QString stores U+1F511 as two UTF-16 units, and the message must hold both units, not a lone
    // half.
    EXPECT_EQ(decodeError(QStringLiteral("AB\U0001F511")), "bad key character \U0001F511");
}

TEST(Base32, ValidSecretNeedsTenBytes) {
    EXPECT_TRUE(validSecret(QStringLiteral("JBFHX9CSUMMI2IFV"))); // 16 characters, 10 bytes
    // 15 characters carry 75 bits, which is 9 whole bytes, one byte short of what validSecret
    // requires.
    EXPECT_FALSE(validSecret(QStringLiteral("JBSWY3DPEHPK3PX"))); // 15 characters, 9 bytes
    EXPECT_EQ(base32Decode(QStringLiteral("JBSWY3DPEHPK3PX")).size(), 9);
    EXPECT_FALSE(validSecret(QStringLiteral("JBQTW2PLTVFD7EG4"))); // bad character
    EXPECT_FALSE(validSecret(QString()));
}

TEST(Base32, EncodeHasNoPaddingAndRoundTripsEveryLength) {
    EXPECT_EQ(base32Encode(QByteArray("Hello!\xde\xad\xbe\xef")),
              QStringLiteral("JBFHX9CSUMMI2IFV"));
    // One 0xff byte is 8 bits, written as two characters (10 bits): 11111 gives "7" and 11100
    // gives "4". 20 bytes are 160 bits, exactly 32 characters.
    EXPECT_EQ(base32Encode(QByteArray(1, '\xff')), QStringLiteral("74"));
    EXPECT_EQ(base32Encode(QByteArray(20, '\0')).size(), 32);
    EXPECT_EQ(base32Encode(QByteArray()), QString());
    for (int length = 1; length <= 64; ++length) {
        const QByteArray bytes = crypto::randomBytes(length);
        const QString text = base32Encode(bytes);
        EXPECT_FALSE(text.contains(u'='));
        EXPECT_EQ(base32Decode(text), bytes) << length;
    }
}

} // namespace keywell
