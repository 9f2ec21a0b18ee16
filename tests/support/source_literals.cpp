/*
 * Turns C++ source text into a flat list of word, punctuation and decoded string-literal tokens,
 * then walks that list to collect the literals inside each call of a named free function. The path
 * runs from literalsPassedTo to tokenizeSource, whose readString lambda decodes escapes through
 * readEscape, and readEscape writes code points back as UTF-8 through appendUtf8. Tokens carry no
 * positions, so call matching rests only on token order and bracket depth. The last two helpers
 * give tests a sorted list of source files and their bytes.
 */
#include "support/source_literals.h"

#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <algorithm>
#include <cctype>
#include <gtest/gtest.h>
#include <optional>

namespace keywell::test {

namespace {

// The cast to unsigned char matters because std::isalnum on a negative char is undefined, and
// UTF-8 bytes above 0x7F are negative where char is signed; such bytes are never word characters,
// so they become single Punct tokens.
bool isWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Picks a 1- to 4-byte UTF-8 form by range, e.g. U+00E9 is at least 0x80 and below 0x800, so it
// becomes 0xC0|(0xE9>>6)=0xC3 and 0x80|(0xE9&0x3F)=0xA9.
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
        // \x takes up to eight hex digits, the same cap as \U.
        return hexRun(i + 1, 8);
    default:
        break;
    }
    // Octal escapes read one to three digits starting at c itself, e.g. \101 gives 65, 'A', and \0
    // gives a NUL byte.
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

} // namespace

// A C++ tokenizer just fine enough to find calls and their string literals: comments are
// skipped, character literals and numbers never start a string, raw strings are read whole and
// user-defined suffixes ("..."_s) are dropped.
std::vector<SourceToken> tokenizeSource(const std::string& s) {
    std::vector<SourceToken> tokens;
    size_t i = 0;
    // Entered with i on the opening quote (after any prefix); on return i is past the literal and
    // any user-defined suffix, and one Text token has been pushed.
    auto readString = [&](bool raw) {
        std::string value;
        if (raw) {
            // For R"x(a)"b)x" the delimiter is x, close becomes )x" and the value is a)"b; each
            // position is clamped to s.size(), so an unterminated raw string runs to the end of
            // input.
            const size_t open = std::min(s.find('(', i + 1), s.size());
            // Built by appending: GCC 12 at -O3 gives a false -Wrestrict for ")" + string.
            std::string close(1, ')');
            close.append(s, i + 1, open - i - 1);
            close.push_back('"');
            const size_t end = std::min(s.find(close, open), s.size());
            value = s.substr(std::min(open + 1, end), end - std::min(open + 1, end));
            i = std::min(end + close.size(), s.size());
        } else {
            // Steps over the opening quote; escapes are decoded into value as they are met, so the
            // token holds the literal's meaning, not its spelling.
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size())
                    i = readEscape(s, i + 1, value);
                else
                    value += s[i++];
            }
            // Steps over the closing quote; on an unterminated literal i ends one past s.size(),
            // which every later check (i < s.size()) still treats as the end.
            ++i;
        }
        // Drops a user-defined suffix such as _s so it never becomes a Word token between a
        // literal and its neighbours.
        while (i < s.size() && isWordChar(s[i]))
            ++i;
        tokens.push_back({SourceToken::Text, value});
    };
    while (i < s.size()) {
        const char c = s[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (s.compare(i, 2, "//") == 0) {
            // A line comment stops at its newline, which the whitespace branch then consumes.
            i = std::min(s.find('\n', i), s.size());
        } else if (s.compare(i, 2, "/*") == 0) {
            i = std::min(s.find("*/", i + 2), s.size() - 2) + 2;
        } else if (c == '"') {
            readString(false);
        } else if (c == '\'') {
            // Character literals are skipped without a token, stepping over the character after
            // any backslash, so '\'' or '"' can neither end the skip early nor open a string.
            for (++i; i < s.size() && s[i] != '\''; ++i)
                if (s[i] == '\\')
                    ++i;
            ++i;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            // Consumes hex digits, suffixes, decimal points and digit separators as in 1'000; a
            // quote counts only when a word character follows it, so a number is never read into a
            // following character literal.
            while (i < s.size() && (isWordChar(s[i]) || s[i] == '.' ||
                                    (s[i] == '\'' && i + 1 < s.size() && isWordChar(s[i + 1]))))
                ++i;
        } else if (isWordChar(c)) {
            size_t end = i;
            while (end < s.size() && isWordChar(s[end]))
                ++end;
            const std::string word = s.substr(i, end - i);
            // An encoding prefix is only a prefix when a quote follows at once; otherwise L, u and
            // the rest stay ordinary Word tokens.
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
                tokens.push_back({SourceToken::Word, word});
                i = end;
            }
        } else if (s.compare(i, 2, "->") == 0 || s.compare(i, 2, "::") == 0) {
            tokens.push_back({SourceToken::Punct, s.substr(i, 2)});
            i += 2;
        } else {
            tokens.push_back({SourceToken::Punct, std::string(1, c)});
            ++i;
        }
    }
    return tokens;
}

QStringList literalsPassedTo(const QByteArray& source, const std::string& function) {
    const std::vector<SourceToken> tokens = tokenizeSource(source.toStdString());
    QStringList found;
    // A candidate needs the function's name as a Word token followed at once by a "(" Punct.
    for (size_t k = 0; k + 1 < tokens.size(); ++k) {
        if (tokens[k].kind != SourceToken::Word || tokens[k].text != function ||
            tokens[k + 1].text != "(" || tokens[k + 1].kind != SourceToken::Punct)
            continue;
        if (k > 0 && tokens[k - 1].kind == SourceToken::Punct &&
            (tokens[k - 1].text == "." || tokens[k - 1].text == "->"))
            continue; // a member of that name, not the free function
        // The "(" at k+1 raises depth to 1, so the ")" that brings it back to 0 closes this call's
        // argument list.
        int depth = 0;
        std::optional<std::string> literal;
        for (size_t j = k + 1; j < tokens.size(); ++j) {
            const SourceToken& token = tokens[j];
            // Adjacent Text tokens are joined and flushed at the next non-Text token, including
            // literals of nested calls, e.g. f(g("a"), "b" "c") yields "a" and "bc".
            if (token.kind == SourceToken::Text) {
                literal = literal.value_or("") + token.text;
                continue;
            }
            if (literal)
                found << QString::fromStdString(*literal);
            literal.reset();
            if (token.kind == SourceToken::Punct && token.text == "(")
                ++depth;
            if (token.kind == SourceToken::Punct && token.text == ")" && --depth == 0)
                break;
        }
    }
    return found;
}

QStringList sourceFilesUnder(const QString& folder) {
    QStringList files;
    QDirIterator it(folder, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files << it.next();
    // Sorted so the file order does not depend on the order the directory listing returns.
    files.sort();
    return files;
}

QByteArray readSourceFile(const QString& path) {
    QFile file(path);
    // EXPECT rather than ASSERT: an unreadable file records a failure and returns empty bytes, and
    // the calling test carries on.
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

} // namespace keywell::test
