#include "platform/ini_preferences.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using keywell::IniPreferences;

namespace {

class IniPreferencesTest : public ::testing::Test {
protected:
    QTemporaryDir folder;
    QString path() const { return folder.filePath(QStringLiteral("settings/settings.ini")); }
};

} // namespace

TEST_F(IniPreferencesTest, KeysAndValuesComeBackExactlyInAFreshInstance) {
    const QStringList keys = {
        "app_lang",          "olva.places.closed.Promo-42_x",
        "olva.places.pt-BR", "a/b",
        "/leading",          "trailing/",
        "double//slash",     "back\\slash",
        "General",           "MiXeD.Case",
        "mixed.case",        "with space",
        "~tilde~41",         "%41percent",
        "ünï.cødé.✓",        "semi;colon=equals",
        "[brackets]",        "#hash",
    };
    const QStringList values = {
        "",
        "a, b",
        "\"quoted\"",
        "line1\nline2\r\n",
        "@Variant(not really)",
        "  spaced  ",
        "{\"a\":[1,2],\"b\":\"c, d\"}",
        "ünïcødé ✓ 😀",
        "back\\slash",
        ";comment",
        "#hash",
        "x=y",
        QString(QChar(0)) + "nul",
        "true",
        "12",
        ",",
        "a,",
        "\ttab",
    };
    {
        IniPreferences preferences(path());
        for (int i = 0; i < keys.size(); ++i)
            preferences.setText(keys[i], values[i % values.size()]);
        EXPECT_TRUE(preferences.lastWriteSucceeded());
    }
    IniPreferences reopened(path());
    QStringList listed = reopened.keys();
    listed.sort();
    QStringList expected = keys;
    expected.sort();
    EXPECT_EQ(listed, expected);
    for (int i = 0; i < keys.size(); ++i)
        EXPECT_EQ(reopened.text(keys[i]), values[i % values.size()]) << keys[i].toStdString();
}

TEST_F(IniPreferencesTest, IntegersTextsAndRemoval) {
    {
        IniPreferences preferences(path());
        preferences.setInteger("clock.offset", -9007199254740993LL);
        preferences.setInteger("max", std::numeric_limits<qint64>::max());
        preferences.setText("word", "twelve");
        preferences.setText("spaced.number", " 12");
        preferences.setText("gone", "soon");
        preferences.remove("gone");
        preferences.remove("never.there");
    }
    IniPreferences reopened(path());
    EXPECT_EQ(reopened.integer("clock.offset"), -9007199254740993LL);
    EXPECT_EQ(reopened.text("clock.offset"), "-9007199254740993");
    EXPECT_EQ(reopened.integer("max"), std::numeric_limits<qint64>::max());
    EXPECT_EQ(reopened.integer("word"), std::nullopt);
    EXPECT_EQ(reopened.integer("spaced.number"), std::nullopt);
    EXPECT_EQ(reopened.text("gone"), std::nullopt);
    EXPECT_EQ(reopened.integer("missing"), std::nullopt);
    EXPECT_FALSE(reopened.keys().contains("gone"));
}

TEST_F(IniPreferencesTest, EntriesInAnotherFormAreIgnored) {
    QDir().mkpath(folder.filePath("settings"));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[General]\nUpper=1\nok.key=yes\n[group]\nnested=2\n");
    file.close();
    IniPreferences preferences(path());
    EXPECT_EQ(preferences.keys(), QStringList{"ok.key"});
    EXPECT_EQ(preferences.text("ok.key"), "yes");
}
