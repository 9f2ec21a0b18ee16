// The translation catalog against the code: every English text the app passes to t() must be
// translated in every offered language, and the catalog must hold nothing the code no longer
// uses. The texts are read from the sources at test time, so a new or changed text fails here
// until the catalog follows it.
#include "i18n/i18n.h"
#include "i18n/languages.h"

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

namespace {

const QString sourceDir = QStringLiteral(KEYWELL_SOURCE_DIR);

// Texts that reach t() as values rather than as literals at the call: the outcome and pairing
// texts of the sign-in service (Approvals::respond, Approvals::pair), the reference service's
// refusal of a used pairing code, and BackupError's messages.
const QStringList textsFromElsewhere = {
    QStringLiteral("Approved — the sign-in can continue."),
    QStringLiteral("Wrong number — that sign-in was blocked."),
    QStringLiteral("Declined — that sign-in was blocked."),
    QStringLiteral("This request has already ended."),
    QStringLiteral("No internet — try again when online."),
    QStringLiteral("This is not a TAVERO pairing code."),
    QStringLiteral("Could not pair this phone."),
    QStringLiteral("This pairing code has expired or was already used."),
    QStringLiteral("Use a password of at least 8 characters."),
    QStringLiteral("This is not a TAVERO Authenticator backup file."),
    QStringLiteral("Wrong password, or the file has been changed."),
};

struct Token {
    enum Kind { Word, Punct, Text } kind;
    std::string text; // a Text token holds the literal's value in UTF-8
};

bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

// Reads one escape sequence at s[i] (just after the backslash) into out; returns the index
// after it.
size_t readEscape(const std::string& s, size_t i, std::string& out) {
    const char c = s[i];
    auto hexRun = [&](size_t from, size_t maxDigits) {
        size_t end = from;
        char32_t value = 0;
        while (end < s.size() && end - from < maxDigits && std::isxdigit((unsigned char)s[end])) {
            const char digit = char(std::tolower((unsigned char)s[end++]));
            value = value * 16 + char32_t(digit <= '9' ? digit - '0' : digit - 'a' + 10);
        }
        appendUtf8(out, value);
        return end;
    };
    switch (c) {
    case 'n':
        out += '\n';
        return i + 1;
    case 't':
        out += '\t';
        return i + 1;
    case 'r':
        out += '\r';
        return i + 1;
    case 'a':
        out += '\a';
        return i + 1;
    case 'b':
        out += '\b';
        return i + 1;
    case 'f':
        out += '\f';
        return i + 1;
    case 'v':
        out += '\v';
        return i + 1;
    case 'u':
        return hexRun(i + 1, 4);
    case 'U':
        return hexRun(i + 1, 8);
    case 'x':
        return hexRun(i + 1, 8);
    default:
        break;
    }
    if (c >= '0' && c <= '7') {
        char32_t value = 0;
        size_t end = i;
        while (end < s.size() && end - i < 3 && s[end] >= '0' && s[end] <= '7')
            value = value * 8 + char32_t(s[end++] - '0');
        appendUtf8(out, value);
        return end;
    }
    out += c; // \\ \" \' \?
    return i + 1;
}

// A C++ tokenizer just fine enough to find calls and their string literals: comments are
// skipped, character literals and numbers never start a string, raw strings are read whole and
// user-defined suffixes ("..."_s) are dropped.
std::vector<Token> tokenize(const std::string& s) {
    std::vector<Token> tokens;
    size_t i = 0;
    auto readString = [&](bool raw) {
        std::string value;
        if (raw) {
            const size_t open = std::min(s.find('(', i + 1), s.size());
            const std::string close = ")" + s.substr(i + 1, open - i - 1) + "\"";
            const size_t end = std::min(s.find(close, open), s.size());
            value = s.substr(std::min(open + 1, end), end - std::min(open + 1, end));
            i = std::min(end + close.size(), s.size());
        } else {
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size())
                    i = readEscape(s, i + 1, value);
                else
                    value += s[i++];
            }
            ++i;
        }
        while (i < s.size() && isWordChar(s[i]))
            ++i;
        tokens.push_back({Token::Text, value});
    };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            i = std::min(s.find('\n', i), s.size());
        } else if (s.compare(i, 2, "/*") == 0) {
            i = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
        } else if (c == '"') {
            readString(false);
        } else if (c == '\'') {
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\')
                    ++i;
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            while (i < s.size() && (isWordChar(s[i]) || s[i] == '.' ||
                                    (s[i] == '\'' && i + 1 < s.size() && isWordChar(s[i + 1]))))
                ++i;
        } else if (isWordChar(c)) {
            size_t end = i;
            while (end < s.size() && isWordChar(s[end]))
                ++end;
            const std::string word = s.substr(i, end - i);
            static const QSet<QString> prefixes = {"u8", "u", "U", "L"};
            static const QSet<QString> rawPrefixes = {"R", "u8R", "uR", "UR", "LR"};
            if (end < s.size() && s[end] == '"' &&
                prefixes.contains(QString::fromStdString(word))) {
                i = end;
                readString(false);
            } else if (end < s.size() && s[end] == '"' &&
                       rawPrefixes.contains(QString::fromStdString(word))) {
                i = end;
                readString(true);
            } else {
                tokens.push_back({Token::Word, word});
                i = end;
            }
        } else if (s.compare(i, 2, "->") == 0 || s.compare(i, 2, "::") == 0) {
            tokens.push_back({Token::Punct, s.substr(i, 2)});
            i += 2;
        } else {
            tokens.push_back({Token::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

// Every string literal inside the argument list of each call of the free function t(), with
// adjacent literals joined as the compiler joins them.
QStringList translatedLiterals(const QByteArray& source) {
    const std::vector<Token> tokens = tokenize(source.toStdString());
    QStringList found;
    for (size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind != Token::Word || tokens[k].text != "t" || tokens[k + 1].text != "(" ||
            tokens[k + 1].kind != Token::Punct)
            continue;
        if (k > 0 && tokens[k - 1].kind == Token::Punct &&
            (tokens[k - 1].text == "." || tokens[k - 1].text == "->"))
            continue; // a member called t, not the lookup
        int depth = 0;
        std::optional<std::string> literal;
        for (size_t j = k + 1; j < tokens.size(); ++j) {
            const Token& token = tokens[j];
            if (token.kind == Token::Text) {
                literal = literal.value_or("") + token.text;
                continue;
            }
            if (literal)
                found << QString::fromStdString(*literal);
            literal.reset();
            if (token.kind == Token::Punct && token.text == "(")
                ++depth;
            if (token.kind == Token::Punct && token.text == ")" && --depth == 0)
                break;
        }
    }
    return found;
}

QStringList sourceFiles(const QString& folder) {
    QStringList files;
    QDirIterator it(sourceDir + folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    files.sort();
    return files;
}

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// Every text the app's code passes to t().
QSet<QString> textsUsedByTheApp() {
    QSet<QString> used(textsFromElsewhere.begin(), textsFromElsewhere.end());
    for (const QString& path : sourceFiles(QStringLiteral("/app"))) {
        for (const QString& text : translatedLiterals(readFile(path)))
            used.insert(text);
    }
    return used;
}

std::string listed(QStringList texts) {
    texts.sort();
    return ("\n  \"" + texts.join(QStringLiteral("\"\n  \"")) + "\"").toStdString();
}

} // namespace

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

TEST(CatalogCoverage, TheTextsFromElsewhereAreStillWrittenInTheSources) {
    QSet<QString> literals;
    QStringList files =
        sourceFiles(QStringLiteral("/app")) + sourceFiles(QStringLiteral("/service"));
    for (const QString& path : files) {
        for (const Token& token : tokenize(readFile(path).toStdString())) {
            if (token.kind == Token::Text)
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

TEST(CatalogCoverage, EveryOfferedLanguageTranslatesExactlyTheTextsTheAppUses) {
    const TranslationCatalog catalog =
        parseCatalog(readFile(sourceDir + QStringLiteral("/app/assets/i18n.json")));
    ASSERT_FALSE(catalog.isEmpty()) << "the catalog asset does not load";
    const QSet<QString> used = textsUsedByTheApp();
    ASSERT_GT(used.size(), 100);

    for (int index = 0; index < offeredLanguageCount; ++index) {
        const QString code = QString::fromLatin1(languages()[index].code);
        if (code == QLatin1String("en"))
            continue;
        const QHash<QString, QString> table = catalog.value(code);
        QStringList missing;
        for (const QString& text : used) {
            if (!table.contains(text))
                missing << text;
        }
        EXPECT_TRUE(missing.isEmpty())
            << code.toStdString() << " lacks " << missing.size() << ":" << listed(missing);
    }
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

TEST(CatalogCoverage, TranslationsKeepWhatTheScreensAssembleAroundThem) {
    const TranslationCatalog catalog =
        parseCatalog(readFile(sourceDir + QStringLiteral("/app/assets/i18n.json")));
    for (auto language = catalog.begin(); language != catalog.end(); ++language) {
        for (auto entry = language->begin(); entry != language->end(); ++entry) {
            const QString& english = entry.key();
            const QString& translation = entry.value();
            const std::string where = language.key().toStdString() + ": " + english.toStdString();
            EXPECT_FALSE(translation.trimmed().isEmpty()) << where;
            EXPECT_EQ(english.startsWith(' '), translation.startsWith(' ')) << where;
            EXPECT_EQ(english.endsWith(' '), translation.endsWith(' ')) << where;
            if (english.contains(QLatin1String("TAVERO"))) {
                EXPECT_TRUE(translation.contains(QLatin1String("TAVERO"))) << where;
            }
        }
    }
}

TEST(CatalogCoverage, TheAssetIsTheMergeOfThePerLanguageFiles) {
    const auto asset = nlohmann::json::parse(
        readFile(sourceDir + QStringLiteral("/app/assets/i18n.json")).toStdString());
    QSet<QString> sourced;
    QDirIterator it(sourceDir + QStringLiteral("/app/assets/i18n"), {QStringLiteral("*.json")},
                    QDir::Files);
    while (it.hasNext()) {
        const QString path = it.next();
        const std::string code = QFileInfo(path).completeBaseName().toStdString();
        sourced.insert(QString::fromStdString(code));
        ASSERT_TRUE(asset.contains(code)) << code << ": run scripts/build-i18n-catalog.py";
        EXPECT_EQ(asset.at(code), nlohmann::json::parse(readFile(path).toStdString()))
            << code << ": run scripts/build-i18n-catalog.py";
    }
    for (const auto& [code, table] : asset.items())
        EXPECT_TRUE(sourced.contains(QString::fromStdString(code)))
            << code << " has no source file";
}
