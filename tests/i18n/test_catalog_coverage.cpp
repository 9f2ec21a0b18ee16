// The translation catalog against the code: every English text the app passes to t() must be
// translated in every offered language, and the catalog must hold nothing the code no longer
// uses. The texts are read from the sources at test time, so a new or changed text fails here
// until the catalog follows it.
#include "i18n/i18n.h"
#include "i18n/languages.h"
#include "support/source_literals.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

using namespace keywell;
using namespace keywell::test;

namespace {

// The path comes from the KEYWELL_SOURCE_DIR macro, which is fixed at build time, so every folder
// below is taken relative to the source tree root.
const QString sourceDir = QStringLiteral(KEYWELL_SOURCE_DIR);

// Texts that reach t() as values rather than as literals at the call: the outcome and pairing
// texts of the sign-in service (Approvals::respond, Approvals::pair), the reference service's
// refusal of a used pairing code, BackupError's messages, the reasons a setup link is refused
// and the import's failures.
const QStringList textsFromElsewhere = {
    QStringLiteral("Approved — the sign-in can continue."),
    QStringLiteral("Wrong number — that sign-in was blocked."),
    QStringLiteral("Declined — that sign-in was blocked."),
    QStringLiteral("This request has already ended."),
    QStringLiteral("No internet — try again when online."),
    QStringLiteral("This is not a TAVERO pairing code."),
    QStringLiteral("Could not pair this computer."),
    QStringLiteral("This pairing code has expired or was already used."),
    QStringLiteral("Use a password of at least 8 characters."),
    QStringLiteral("This is not a TAVERO Authenticator backup file."),
    QStringLiteral("Wrong password, or the file has been changed."),
    QStringLiteral("Codes of this length are not supported: 5 to 10 digits are."),
    QStringLiteral("This code's time step is not supported: 1 to 3600 seconds are."),
    QStringLiteral("Wrong password"),
    QStringLiteral("This file is not an export that can be imported here."),
    QStringLiteral("This file is damaged or is not an export from"),
    QStringLiteral("This export cannot be read here; export it without a password."),
};

// Collects the string literals given as the argument of each call to t in one source text. The
// first test pins which call forms count and which do not.
QStringList translatedLiterals(const QByteArray& source) {
    return literalsPassedTo(source, "t");
}

QStringList sourceFiles(const QString& folder) {
    return sourceFilesUnder(sourceDir + folder);
}

// Every text the app's code passes to t().
QSet<QString> textsUsedByTheApp() {
    // Starts from textsFromElsewhere because those texts never appear as literals inside a call to
    // t, so the scan below would miss them.
    QSet<QString> used(textsFromElsewhere.begin(), textsFromElsewhere.end());
    // Only the app folder is scanned here; texts written under service enter the set through
    // textsFromElsewhere.
    for (const QString& path : sourceFiles(QStringLiteral("/app"))) {
        for (const QString& text : translatedLiterals(readSourceFile(path)))
            used.insert(text);
    }
    return used;
}

// Builds a failure message: the texts sorted, each quoted on its own indented line. For {"b","a"}
// it yields a newline, two spaces and "a" in quotes, then the same for "b". An empty list still
// yields one line with empty quotes, but that list is only printed when a check fails.
std::string listed(QStringList texts) {
    texts.sort();
    return ("\n  \"" + texts.join(QStringLiteral("\"\n  \"")) + "\"").toStdString();
}

} // namespace

// Each case pairs a source fragment with the literals expected from it, in order. The forms
// covered are QStringLiteral, u"..."_s, u8 and raw strings, adjacent literals split by a comment
// and joined, and escapes resolved. The last two cases expect nothing: calls inside comments or
// strings, member calls such as item.t, a digit separator, a non-literal argument and a
// declaration of t are not picked up.
TEST(CatalogCoverage, FindsTheLiteralsOfEveryFormOfCall) {
    struct Case {
        const char* source;
        QStringList expected;
    };
    const Case cases[] = {
        {R"src(label->setText(t(QStringLiteral("Codes")));)src", {"Codes"}},
        {R"src(t(QStringLiteral("Code copied \u2014 it will be cleared in")))src",
         {QStringLiteral(u"Code copied \u2014 it will be cleared in")}},
        {"t(QStringLiteral(\"Tap \\uFF0B to scan \"\n  /* joined */ \"the QR code.\"))",
         {QStringLiteral(u"Tap \uFF0B to scan the QR code.")}},
        {R"src(keywell::t(u"Say \"hi\"\t"_s); t("plain"); t(u8"Encrypting…"))src",
         {"Say \"hi\"\t", "plain", QStringLiteral(u"Encrypting\u2026")}},
        {R"src(x ? t(QStringLiteral("one")) : t(QStringLiteral("two") ))src", {"one", "two"}},
        {R"src(t(R"raw(Raw "quoted")raw"))src", {"Raw \"quoted\""}},
        {R"src(t(QStringLiteral("Your phone's clock is off by")) + ' ' + QString::number(n))src",
         {"Your phone's clock is off by"}},
        {R"src(// t("in a comment")
            /* t("in a block") */ char q = '"'; auto s = "t(\"in a string\")";
            item.t("member"); item->t("member"); int n = 1'000; format(n, "not t"))src",
         {}},
        {R"src(_snack(t(error.message())); QString t(const QString& text);)src", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(translatedLiterals(QByteArray(c.source)), c.expected) << c.source;
}

// Keeps textsFromElsewhere current. Each entry must still occur as a string literal token
// somewhere under app or service. Otherwise a deleted message would stay listed, and the catalog
// test would keep demanding its translation.
TEST(CatalogCoverage, TheTextsFromElsewhereAreStillWrittenInTheSources) {
    QSet<QString> literals;
    QStringList files =
        sourceFiles(QStringLiteral("/app")) + sourceFiles(QStringLiteral("/service"));
    for (const QString& path : files) {
        // The raw tokenizer is used instead of the t-call scan because these texts are stored or
        // returned as values, not passed to t at the call.
        for (const SourceToken& token : tokenizeSource(readSourceFile(path).toStdString())) {
            if (token.kind == SourceToken::Text)
                literals.insert(QString::fromStdString(token.text));
        }
    }
    QStringList stale;
    for (const QString& text : textsFromElsewhere) {
        if (!literals.contains(text))
            stale << text;
    }
    EXPECT_TRUE(stale.isEmpty()) << "no longer in the sources; update the list:" << listed(stale);
}

// Checks coverage in both directions. Each offered non-English language must hold every used text.
// No language in the catalog, offered or not, may hold a key the code does not use.
TEST(CatalogCoverage, EveryOfferedLanguageTranslatesExactlyTheTextsTheAppUses) {
    const TranslationCatalog catalog =
        parseCatalog(readSourceFile(sourceDir + QStringLiteral("/app/assets/i18n.json")));
    ASSERT_FALSE(catalog.isEmpty()) << "the catalog asset does not load";
    const QSet<QString> used = textsUsedByTheApp();
    // A floor on the count catches a scan that finds almost nothing, which would otherwise let the
    // missing-text check pass trivially.
    ASSERT_GT(used.size(), 100);

    // Only the first offeredLanguageCount entries of languages() must be complete. English is
    // skipped because the English texts are the keys themselves.
    for (int index = 0; index < offeredLanguageCount; ++index) {
        const QString code = QString::fromLatin1(languages()[index].code);
        if (code == QLatin1String("en"))
            continue;
        // A language absent from the catalog yields an empty table from value, so every used text
        // is reported missing for it.
        const QHash<QString, QString> table = catalog.value(code);
        QStringList missing;
        for (const QString& text : used) {
            if (!table.contains(text))
                missing << text;
        }
        EXPECT_TRUE(missing.isEmpty())
            << code.toStdString() << " lacks " << missing.size() << ":" << listed(missing);
    }
    // This loop walks every language in the catalog, so a table for a code outside the offered
    // range is still checked for unused keys.
    for (auto language = catalog.begin(); language != catalog.end(); ++language) {
        QStringList unused;
        for (auto entry = language->begin(); entry != language->end(); ++entry) {
            if (!used.contains(entry.key()))
                unused << entry.key();
        }
        EXPECT_TRUE(unused.isEmpty())
            << language.key().toStdString() << " holds texts no code uses:" << listed(unused);
    }
}

// Translations sit beside other text on screens. So none may be blank or whitespace only, and a
// leading or trailing space in the English must survive. A text containing the all-capital name
// checked below must also keep that word unchanged.
TEST(CatalogCoverage, TranslationsKeepWhatTheScreensAssembleAroundThem) {
    const TranslationCatalog catalog =
        parseCatalog(readSourceFile(sourceDir + QStringLiteral("/app/assets/i18n.json")));
    for (auto language = catalog.begin(); language != catalog.end(); ++language) {
        for (auto entry = language->begin(); entry != language->end(); ++entry) {
            const QString& english = entry.key();
            const QString& translation = entry.value();
            const std::string where = language.key().toStdString() + ": " + english.toStdString();
            EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
            // For example, an English key ending in a space and followed on screen by a number
            // needs a translation that also ends in a space, or the number would run into the
            // word.
            EXPECT_EQ(english.startsWith(' '), translation.startsWith(' ')) << where;
            EXPECT_EQ(english.endsWith(' '), translation.endsWith(' ')) << where;
            if (english.contains(QLatin1String("TAVERO"))) {
                EXPECT_TRUE(translation.contains(QLatin1String("TAVERO"))) << where;
            }
        }
    }
}

// The asset must equal, language by language, the per-language files in the i18n folder, with each
// file's base name as its language code. An asset language that has no file fails as well.
TEST(CatalogCoverage, TheAssetIsTheMergeOfThePerLanguageFiles) {
    const auto asset = nlohmann::json::parse(
        readSourceFile(sourceDir + QStringLiteral("/app/assets/i18n.json")).toStdString());
    QSet<QString> sourced;
    QDirIterator it(sourceDir + QStringLiteral("/app/assets/i18n"), {QStringLiteral("*.json")},
                    QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        // completeBaseName drops only the last suffix, so hi.json gives the code hi.
        const std::string code = QFileInfo(path).completeBaseName().toStdString();
        sourced.insert(QString::fromStdString(code));
        ASSERT_TRUE(asset.contains(code)) << code << ": run scripts/build-i18n-catalog.py";
        // The comparison is on parsed values, so key order and whitespace in the files do not
        // affect it.
        EXPECT_EQ(asset.at(code), nlohmann::json::parse(readSourceFile(path).toStdString()))
            << code << ": run scripts/build-i18n-catalog.py";
    }
    for (const auto& [code, table] : asset.items())
        EXPECT_TRUE(sourced.contains(QString::fromStdString(code)))
            << code << " has no source file";
}
