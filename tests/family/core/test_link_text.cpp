// The family texts: the lookups' rules, and the built-in table against the code that uses it.
// Every literal a family screen passes to rt(), every built-in app's description, every section
// text and every profile label must have a row with twelve translations.
#include "family/core/apps.h"
#include "family/core/link_text.h"
#include "i18n/i18n.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/source_literals.h"

#include <QSet>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keywell;
using keywell::test::await;

namespace {

// The root whose /app sources are scanned for literals passed to rt.
const QString sourceDir = QStringLiteral(KEYWELL_SOURCE_DIR);

// Each test gets a fresh main catalogue loaded with in-memory preferences. TearDown restores
// English so tests run after these do not inherit the last language set.
class LinkTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A main catalogue with one Tamil text that has no row of its own.
        const QString path = dir.filePath(QStringLiteral("i18n.json"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Refresh has no table row, so its catalogue text must be used; Update has a row, so its
        // catalogue text must lose to the table.
        file.write(R"json({"ta": {"Refresh": "புதுப்பி (catalogue)", "Update": "not this"}})json");
        file.close();
        await(initI18n(path, &preferences));
    }
    void TearDown() override { appLang().set(QStringLiteral("en")); }

    QTemporaryDir dir;
    test::MemoryPreferences preferences;
};

// Finds a row by exact English and returns column 4, which these tests read as Tamil; it returns
// an empty string when no row matches.
QString tamil(const char* english) {
    for (const LinkTextRow& row : linkTextTable()) {
        if (QString::fromUtf8(row.english) == QLatin1String(english))
            return QString::fromUtf8(row.translations[4]);
    }
    return {};
}

} // namespace

// The lookup order is the table column for the language when a row and column exist, then the main
// catalogue, then the English text unchanged.
TEST_F(LinkTextTest, LooksUpTheLanguageColumnElseFallsBackOnTheMainCatalogue) {
    const struct {
        const char* language;
        const char* text;
        QString expected;
    } cases[] = {
        {"en", "Update", "Update"},
        {"en", "Refresh", "Refresh"},
        {"sa", "Update", "Update"}, // no column: t, which has nothing for Sanskrit here
        {"doi", "Connect", "Connect"},
        {"ta", "Update", tamil("Update")},
        {"ta", "Refresh", QStringLiteral("புதுப்பி (catalogue)")}, // no row: t
        {"ta", "Unknown text", "Unknown text"},
        // The lookup is exact: a plain hyphen or three dots have no row.
        {"ta", "Nothing to share yet - fill in your details in this app first.",
         "Nothing to share yet - fill in your details in this app first."},
        {"ta", "Downloading...", "Downloading..."},
    };
    for (const auto& c : cases) {
        // rt reads the current language, so it is set before each lookup.
        appLang().set(QString::fromLatin1(c.language));
        EXPECT_EQ(rt(QString::fromUtf8(c.text)), c.expected) << c.language << " " << c.text;
    }
    // Guards the Update case, which would otherwise pass by comparing two empty strings.
    EXPECT_FALSE(tamil("Update").isEmpty());
}

// A non-empty registry translation for the language wins. An empty one falls back to the table
// row, and an app with no row shows its own about text.
TEST_F(LinkTextTest, AppDescriptionsPreferTheRegistryTranslation) {
    appLang().set(QStringLiteral("ta"));
    OlvaApp notes = *builtinOlvaApp(QStringLiteral("notes"));
    EXPECT_EQ(olvaAbout(notes), tamil("Quick notes and checklists that stay on your device."));
    notes.about_t = {{"ta", "சேவையகத்தின் விளக்கம்"}, {"hi", "सर्वर"}};
    EXPECT_EQ(olvaAbout(notes), QStringLiteral("சேவையகத்தின் விளக்கம்"));
    notes.about_t = {{"ta", ""}};
    EXPECT_EQ(olvaAbout(notes), tamil("Quick notes and checklists that stay on your device."));

    OlvaApp fromServer;
    fromServer.about = QStringLiteral("A new app the server added.");
    EXPECT_EQ(olvaAbout(fromServer), fromServer.about);
}

TEST_F(LinkTextTest, ProfileLabelsTranslateTheirEnglishLabel) {
    appLang().set(QStringLiteral("ta"));
    // A known key is translated through its English label; an unknown key comes back as the key
    // itself.
    EXPECT_EQ(olvaProfileLabel(QStringLiteral("dob")), tamil("Date of birth"));
    EXPECT_EQ(olvaProfileLabel(QStringLiteral("pet")), QStringLiteral("pet"));
}

// The English texts must be unique. Every translation must be non-blank and differ from the
// English, and a text that names the brand must keep it in every language.
TEST(LinkTextTable, EveryRowHasTwelveTranslationsThatKeepTheBrand) {
    QSet<QString> keys;
    for (const LinkTextRow& row : linkTextTable()) {
        const QString english = QString::fromUtf8(row.english);
        EXPECT_FALSE(keys.contains(english)) << "twice: " << row.english;
        keys.insert(english);
        for (std::size_t column = 0; column < row.translations.size(); ++column) {
            const QString translation = QString::fromUtf8(row.translations[column]);
            // The column index also picks the language name, so a failure names the row and the
            // language.
            const std::string where = std::string(linkTextLanguages[column]) + ": " + row.english;
            EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
            EXPECT_NE(translation, english) << where;
            if (english.contains(QLatin1String("TAVERO"))) {
                EXPECT_TRUE(translation.contains(QLatin1String("TAVERO"))) << where;
            }
        }
    }
}

// This gathers every text the family layer can show: rt literals in the app sources, built-in
// descriptions, section headings and subtitles, and profile labels. It reports all the missing
// ones at once.
TEST(LinkTextTable, CoversEveryTextTheFamilyLayerShows) {
    QSet<QString> rows;
    for (const LinkTextRow& row : linkTextTable())
        rows.insert(QString::fromUtf8(row.english));

    QStringList needed;
    for (const QString& path : test::sourceFilesUnder(sourceDir + QStringLiteral("/app")))
        needed << test::literalsPassedTo(test::readSourceFile(path), "rt");
    for (const OlvaApp& app : builtinOlvaApps())
        needed << app.about;
    for (const OlvaSection& section : olvaSections())
        needed << section.heading << section.subtitle;
    for (const auto& [key, label] : profileFieldLabels())
        needed << label;

    QStringList missing;
    for (const QString& text : needed) {
        if (!rows.contains(text))
            missing << text;
    }
    EXPECT_TRUE(missing.isEmpty()) << "no row for:\n  " << missing.join("\n  ").toStdString();
}

// Only calls of a bare rt count, not t or a member rt. Adjacent literals join into one text even
// with a u prefix and an _s suffix.
TEST(LinkTextTable, FindsTheLiteralsOfCallsOfRt) {
    EXPECT_EQ(test::literalsPassedTo(R"src(label->setText(rt(QStringLiteral("TAVERO apps")));
        t(QStringLiteral("not rt")); page.rt("member"); rt(u"Help & " "support"_s);)src",
                                     "rt"),
              QStringList({"TAVERO apps", "Help & support"}));
}
