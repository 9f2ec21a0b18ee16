/*
 * Tests three link helpers. parseLinkUri splits a link into a lowercased scheme, a host kept in
 * its case, a path and query still percent-encoded, and no fragment. percentDecode accepts only
 * complete UTF-8 and turns '+' into a space on request. queryParameters keeps the last value of a
 * repeated key and fails as a whole on any bad escape.
 */
#include "engine/link_uri.h"

#include <gtest/gtest.h>

namespace keywell {

TEST(LinkUri, SplitsSchemeHostPathAndQuery) {
    const auto uri =
        parseLinkUri(QStringLiteral("OtpAuth://TOTP:443/Acme:ann%20b?secret=AB&x#frag"));
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->scheme, QStringLiteral("otpauth"));
    EXPECT_EQ(uri->host, QStringLiteral("TOTP"));
    EXPECT_EQ(uri->path, QStringLiteral("/Acme:ann%20b"));
    EXPECT_EQ(uri->query, QStringLiteral("secret=AB&x"));

    // Without "//" there is no authority, so host is empty and everything after the colon becomes
    // the path.
    const auto noAuthority = parseLinkUri(QStringLiteral("otpauth:totp/x"));
    ASSERT_TRUE(noAuthority);
    EXPECT_EQ(noAuthority->host, QString());
    EXPECT_EQ(noAuthority->path, QStringLiteral("totp/x"));
}

TEST(LinkUri, RejectsWhatIsNotALink) {
    // In order, these have: nothing, no colon, an empty scheme, a scheme starting with a digit, a
    // space in the scheme, a bad escape in the path, a cut escape in the query and a port that is
    // not a number.
    for (const char* text : {"", "no scheme", ":x", "1abc:x", "ot pauth://totp/x", "a://h/%zz",
                             "a://h/x?y=%4", "a://h:port/x"})
        EXPECT_FALSE(parseLinkUri(QString::fromUtf8(text))) << text;
}

TEST(LinkUri, PercentDecodingIsStrictUtf8) {
    EXPECT_EQ(percentDecode(u"a+b%2B%C3%A9", false), QStringLiteral("a+b+\u00e9"));
    EXPECT_EQ(percentDecode(u"a+b%2B", true), QStringLiteral("a b+"));
    EXPECT_EQ(percentDecode(u"caf\u00e9 ok", true), QStringLiteral("caf\u00e9 ok"));
    // A lone lead byte is a cut sequence, so the result is nullopt rather than a replacement
    // character.
    EXPECT_EQ(percentDecode(u"%C3", false), std::nullopt);
    EXPECT_EQ(percentDecode(u"%FF", true), std::nullopt);
    EXPECT_EQ(percentDecode(u"%", true), std::nullopt);
}

TEST(LinkUri, QueryParametersLastValueWins) {
    const auto parameters = queryParameters(u"a=1&b=x+y&a=2&flag&=e&&c=%3D");
    ASSERT_TRUE(parameters);
    EXPECT_EQ(parameters->value(QStringLiteral("a")), QStringLiteral("2"));
    EXPECT_EQ(parameters->value(QStringLiteral("b")), QStringLiteral("x y"));
    EXPECT_TRUE(parameters->contains(QStringLiteral("flag")));
    EXPECT_EQ(parameters->value(QStringLiteral("c")), QStringLiteral("="));
    // One undecodable pair, even under an unused key, makes the whole result nullopt.
    EXPECT_EQ(queryParameters(u"a=1&ignored=%E0%80"), std::nullopt);
}

} // namespace keywell
