/*
 * Tests the i18n layer against a catalog file written into a temporary folder, with preferences
 * kept in memory. initI18n loads the file and applies a stored language only when that language is
 * listed. setLang changes the language and stores it, and appLang holds the current code and
 * signals changes. Every test starts and ends in English because appLang is shared between tests.
 */
#include "i18n/i18n.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keywell;
using keywell::test::await;

namespace {

class I18nTest : public ::testing::Test {
protected:
    void SetUp() override { appLang().set(QStringLiteral("en")); }
    void TearDown() override { appLang().set(QStringLiteral("en")); }

    // Writes json over the same i18n.json path on each call, so a loop can reuse one fixture for
    // several catalogs.
    QString asset(const QByteArray& json) {
        const QString path = dir.filePath(QStringLiteral("i18n.json"));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(json);
        return path;
    }

    QTemporaryDir dir;
    test::MemoryPreferences preferences;
};

// The hi table mixes strings with a number, a boolean and null. The code xx is not in the language
// table, so its entries are never selected.
const QByteArray catalogJson = R"({
  "en": {"Codes": "Codes"},
  "hi": {"Codes": "कोड", "Count": 42, "Flag": true, "Nothing": null},
  "xx": {"Codes": "never current"}
})";

} // namespace

TEST_F(I18nTest, TranslatesIntoTheCurrentLanguageAndFallsBackToEnglish) {
    await(initI18n(asset(catalogJson), &preferences));
    EXPECT_EQ(t("Codes"), "Codes");
    await(setLang("hi", &preferences));
    EXPECT_EQ(t("Codes"), QString::fromUtf8("कोड"));
    EXPECT_EQ(t("Search"), "Search"); // missing from the catalog
    EXPECT_EQ(t("codes"), "codes");   // exact, case-sensitive match
    EXPECT_EQ(t("Count"), "42");      // a number as its decimal text
    EXPECT_EQ(t("Flag"), "true");
    EXPECT_EQ(t("Nothing"), "null");
    EXPECT_EQ(t(""), "");
}

// Each asset is malformed as a whole: one table that is not an object, a top-level array, non-JSON
// text and empty text. parseCatalog must return nothing for all of them, even the first, whose hi
// table alone is valid, and the English text stays in effect.
TEST_F(I18nTest, MalformedAssetsLoadNoTranslationsAtAll) {
    const QList<QByteArray> malformed = {
        R"({"hi": {"Codes": "कोड"}, "bn": ["not", "an", "object"]})",
        R"(["hi"])",
        "not json",
        "",
    };
    for (const QByteArray& json : malformed) {
        SCOPED_TRACE(json.toStdString());
        EXPECT_TRUE(parseCatalog(json).isEmpty());
        await(initI18n(asset(json), &preferences));
        await(setLang("hi", &preferences));
        EXPECT_EQ(t("Codes"), "Codes");
        // Resets to English so the next case does not start in hi.
        appLang().set("en");
    }
}

TEST_F(I18nTest, MissingAssetLeavesEnglishButTheLanguageStillChangesAndIsStored) {
    await(initI18n(dir.filePath("absent.json"), &preferences));
    await(setLang("bn", &preferences));
    EXPECT_EQ(appLang().value(), "bn");
    EXPECT_EQ(preferences.values.value("app_lang").toString(), "bn");
    EXPECT_EQ(t("Codes"), "Codes");
}

// Each case pairs a stored code with the expected current language. An unlisted or empty code
// leaves English; a listed code is applied.
TEST_F(I18nTest, StoredLanguageIsAppliedOnlyWhenListed) {
    const struct {
        const char* stored;
        const char* current;
    } cases[] = {{"fr", "en"}, {"mai", "mai"}, {"hi", "hi"}, {"", "en"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        appLang().set("en");
        preferences.values["app_lang"] = QString::fromLatin1(c.stored);
        await(initI18n(asset(catalogJson), &preferences));
        EXPECT_EQ(appLang().value(), c.current);
    }
}

TEST_F(I18nTest, SetLangWithAnUnlistedCodeAppliesAndStoresEnglish) {
    await(setLang("hi", &preferences));
    await(setLang("fr", &preferences));
    EXPECT_EQ(appLang().value(), "en");
    EXPECT_EQ(preferences.values.value("app_lang").toString(), "en");
}

// The spy counts changed signals. The second setLang with the same code must not add one.
TEST_F(I18nTest, ChoosingTheCurrentLanguageNotifiesNobody) {
    QSignalSpy spy(&appLang(), &AppLanguage::changed);
    await(setLang("ta", &preferences));
    EXPECT_EQ(spy.count(), 1);
    await(setLang("ta", &preferences));
    EXPECT_EQ(spy.count(), 1);
}
