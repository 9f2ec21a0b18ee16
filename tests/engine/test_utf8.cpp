#include "engine/utf8.h"

#include <gtest/gtest.h>

namespace keywell {

TEST(Utf8, AcceptsValidAndRejectsEveryMalformedForm) {
    EXPECT_EQ(decodeUtf8Strict("a\xc3\xa9\xe2\x82\xac\xf0\x9f\x94\x91"),
              QStringLiteral("a\u00e9\u20ac\U0001F511"));
    EXPECT_EQ(decodeUtf8Strict(QByteArrayView()), QString());
    const char* bad[] = {
        "\x80",             // continuation without a lead
        "\xc3",             // cut sequence
        "\xc3\x28",         // bad continuation
        "\xc0\xaf",         // overlong "/"
        "\xe0\x80\xaf",     // overlong, three bytes
        "\xed\xa0\x80",     // surrogate U+D800
        "\xf4\x90\x80\x80", // past U+10FFFF
        "\xff",
    };
    for (const char* bytes : bad)
        EXPECT_EQ(decodeUtf8Strict(QByteArrayView(bytes)), std::nullopt)
            << QByteArray(bytes).toHex().toStdString();
}

} // namespace keywell
