/*
 * Pins the language table: seventeen codes in a fixed order, of which the first
 * offeredLanguageCount, thirteen ending at ne, are offered. It also checks the native names as
 * exact code-point sequences, and that isLanguageCode matches only codes from the table.
 */
#include "i18n/languages.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace keywell;

TEST(Languages, SeventeenCodesInOrderThirteenOffered) {
    QStringList codes;
    for (const Language& language : languages())
        codes.append(QString::fromLatin1(language.code));
    EXPECT_EQ(codes, QStringList({"en", "hi", "mr", "bn", "te", "ta", "gu", "kn", "ml", "pa", "or",
                                  "as", "ne", "sa", "mai", "kok", "doi"}));
    EXPECT_EQ(offeredLanguageCount, 13);
    EXPECT_EQ(codes.at(offeredLanguageCount - 1), "ne");
}

TEST(Languages, NamesUseTheExactCodePoints) {
    // Searches the table by code and returns an empty name for an unknown code.
    const auto nameOf = [](const char* code) {
        for (const Language& language : languages()) {
            if (qstrcmp(language.code, code) == 0)
                return language.name;
        }
        return QString();
    };
    // A separate nukta, never the precomposed U+0B5C / U+09DF.
    EXPECT_EQ(nameOf("or"), QString::fromUtf16(u"\u0B13\u0B21\u0B3C\u0B3F\u0B06"));
    EXPECT_EQ(nameOf("as"), QString::fromUtf16(u"\u0985\u09B8\u09AE\u09C0\u09AF\u09BC\u09BE"));
    EXPECT_EQ(nameOf("hi"), QString::fromUtf16(u"\u0939\u093F\u0902\u0926\u0940"));
    EXPECT_EQ(nameOf("en"), "English");
    // Checks every name, not just the three spelled out, for the two precomposed characters.
    for (const Language& language : languages()) {
        EXPECT_FALSE(language.name.contains(QChar(0x0B5C)));
        EXPECT_FALSE(language.name.contains(QChar(0x09DF)));
    }
}

TEST(Languages, OnlyTableCodesAreLanguages) {
    EXPECT_TRUE(isLanguageCode("mai"));
    EXPECT_TRUE(isLanguageCode("en"));
    EXPECT_FALSE(isLanguageCode("fr"));
    // Matching is case-sensitive, so upper-case EN is refused.
    EXPECT_FALSE(isLanguageCode("EN"));
    EXPECT_FALSE(isLanguageCode(""));
}
