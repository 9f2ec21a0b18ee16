#pragma once

// Reading C++ sources at test time: the coverage tests of the translation tables find every
// literal a call passes to a lookup this way.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace keywell::test {

struct SourceToken {
    enum Kind { Word, Punct, Text } kind;
    std::string text; // a Text token holds the literal's value in UTF-8
};

// A C++ tokenizer just fine enough to find calls and their string literals: comments are
// skipped, character literals and numbers never start a string, raw strings are read whole and
// user-defined suffixes ("..."_s) are dropped.
std::vector<SourceToken> tokenizeSource(const std::string& source);

// Every string literal inside the argument list of each call of the free function of that name,
// with adjacent literals joined as the compiler joins them.
QStringList literalsPassedTo(const QByteArray& source, const std::string& function);

// The .cpp and .h files under folder, sorted.
QStringList sourceFilesUnder(const QString& folder);

QByteArray readSourceFile(const QString& path);

} // namespace keywell::test
