/*
 * Checks utf8Arguments, which these tests show drops the first entry of a command-line list and
 * turns every later entry into UTF-8 bytes. An entry with an unpaired surrogate, or with more than
 * maxArgumentUnits UTF-16 units, comes back empty instead of being removed. Each output index
 * therefore still matches its argument.
 */
#include "utf8_arguments.h"

#include <gtest/gtest.h>

using namespace keywell::host;

TEST(Utf8Arguments, SkipsTheProgramAndConvertsEachArgument) {
    const QStringList arguments = {"keywell", "plain", QString::fromUtf16(u"caf\u00E9 \u0915"),
                                   QString::fromUtf16(u"\U0001F511"), ""};
    const QList<QByteArray> converted = utf8Arguments(arguments);
    ASSERT_EQ(converted.size(), 4);
    EXPECT_EQ(converted[0], "plain");
    EXPECT_EQ(converted[1], "caf\xC3\xA9 \xE0\xA4\x95");
    EXPECT_EQ(converted[2], "\xF0\x9F\x94\x91");
    EXPECT_EQ(converted[3], "");
}

TEST(Utf8Arguments, UnconvertibleArgumentsBecomeEmpty) {
    const QString loneHigh = QString(QChar(0xD83D)) + "x";
    const QString loneLow = QString("x") + QChar(0xDC00);
    // One unit over the limit is refused. The next string, exactly at the limit, converts to the
    // same number of bytes because every character is ASCII.
    const QString tooLong(maxArgumentUnits + 1, QLatin1Char('a'));
    const QString longest(maxArgumentUnits, QLatin1Char('a'));
    const QList<QByteArray> converted =
        utf8Arguments({"keywell", loneHigh, loneLow, tooLong, longest});
    ASSERT_EQ(converted.size(), 4);
    EXPECT_EQ(converted[0], "");
    EXPECT_EQ(converted[1], "");
    EXPECT_EQ(converted[2], "");
    EXPECT_EQ(converted[3].size(), maxArgumentUnits);
}

TEST(Utf8Arguments, NoArgumentsGiveNone) {
    EXPECT_TRUE(utf8Arguments({"keywell"}).isEmpty());
    EXPECT_TRUE(utf8Arguments({}).isEmpty());
}
