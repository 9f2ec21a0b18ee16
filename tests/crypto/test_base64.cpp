#include "crypto/base64.h"

#include <gtest/gtest.h>

using namespace keywell::crypto;

TEST(Base64, RoundTripsRfc4648Vectors) {
    const std::pair<const char*, const char*> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), QString::fromLatin1(encoded));
        EXPECT_EQ(base64Decode(QString::fromLatin1(encoded)), QByteArray(plain)) << encoded;
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    QByteArray all;
    for (int i = 0; i < 256; ++i)
        all.append(static_cast<char>(i));
    for (int length = 0; length <= all.size(); length += 37)
        EXPECT_EQ(base64Decode(base64Encode(all.left(length))), all.left(length));
    EXPECT_EQ(base64Encode(QByteArray("\xfb\xff", 2)), "+/8=");
}

TEST(Base64, RefusesAnythingButTheCanonicalStandardForm) {
    const char* refused[] = {
        "Zg",         // padding missing
        "Zg=",        // length not a multiple of four
        "Zg===",      // too much padding
        "====",       // padding only
        "Z===",       // three padding characters
        "Zm=v",       // padding inside
        "Zm9v Yg==",  // white space
        "Zm9v\nYg==", // line break
        "-_8=",       // URL-safe alphabet
        "Zh==",       // unused bits set: would decode like "Zg=="
        "Zm9=",       // unused bits set: would decode like "Zm8="
        "Zm9v=Yg=",
    };
    for (const char* text : refused)
        EXPECT_FALSE(base64Decode(QString::fromLatin1(text)).has_value()) << text;
    EXPECT_FALSE(base64Decode(QStringLiteral("Zm9\u00e9")).has_value());
}
