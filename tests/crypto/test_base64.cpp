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

// Reading tells a text outside Base64 from Base64 that is not the canonical text of its bytes;
// the backup reports the first as malformed and the second as changed.
TEST(Base64, ReadingTellsForeignTextFromANonCanonicalForm) {
    struct Case {
        const char* text;
        bool base64;
        bool canonical;
        const char* bytes;
    };
    const Case cases[] = {
        {"Zm8=", true, true, "fo"},
        {"Zm9=", true, false, "fo"}, // unused bits set
        {"Zh==", true, false, "f"},
        {"Zg", true, false, "f"}, // padding missing
        {"", true, true, ""},
        {"Zg=", false, false, ""},
        {"Zm=v", false, false, ""},
        {"Zm9v Yg==", false, false, ""},
        {"-_8=", false, false, ""},
        {"Zm9vYmFy", true, true, "foobar"},
        {"Zm9vYmE=", true, true, "fooba"},
        {"Zm9vYmF=", true, false, "fooba"}, // only the last group can be off
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const std::optional<Base64Reading> reading = readBase64(QString::fromLatin1(c.text));
        ASSERT_EQ(reading.has_value(), c.base64);
        if (!reading)
            continue;
        EXPECT_EQ(reading->canonical, c.canonical);
        EXPECT_EQ(reading->bytes, QByteArray(c.bytes));
    }
    EXPECT_FALSE(readBase64(QStringLiteral("Zm9\u00e9")).has_value());
    EXPECT_FALSE(readBase64(QByteArrayView("Zm9\xC3\xA9")).has_value()); // read as bytes
}
