// GCC 12 miscompiles some co_await expressions: it destroys temporaries inside them twice and can
// crash on co_await inside a condition. The house form therefore awaits only a named task (or
// std::move of one), as a statement of its own, the initialiser of a declaration, the right side of
// a plain assignment, or after co_return. This test finds every other co_await in the sources.

#include "source_code.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QStringList>
#include <QStringView>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using habits::codeOnly;

const QString keyword = QStringLiteral("co_await");

bool isIdentifierPart(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// Whether the keyword stands at `at` as a word of its own.
bool isKeyword(const QString& code, qsizetype at) {
    if (!QStringView(code).mid(at).startsWith(keyword))
        return false;
    const qsizetype end = at + keyword.size();
    return (at == 0 || !isIdentifierPart(code[at - 1])) &&
           (end >= code.size() || !isIdentifierPart(code[end]));
}

// One line per co_await that breaks the house form: "<line>: <text of the line>".
QStringList coAwaitFaults(const QString& source) {
    // A named task, a member reached by . or ->, or std::move of one, then the end of the
    // statement.
    static const QRegularExpression operand(QStringLiteral(
        "\\Gco_await\\s+(?:std::move\\s*\\(\\s*[A-Za-z_]\\w*(?:(?:\\.|->)[A-Za-z_]\\w*)*\\s*\\)|"
        "[A-Za-z_]\\w*(?:(?:\\.|->)[A-Za-z_]\\w*)*)\\s*;"));
    static const QRegularExpression before(
        QStringLiteral("(?:[{};]|[^=!<>+\\-*/%&|^]=|\\bco_return|\\belse)\\s*$"));
    static const QRegularExpression operatorName(QStringLiteral("\\boperator\\s*$"));
    const QString code = codeOnly(source);
    QStringList faults;
    QList<QChar> open; // brackets open at the current place
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            open.append(c);
        } else if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            if (!open.isEmpty())
                open.removeLast();
        } else if (c == QLatin1Char('c') && isKeyword(code, i)) {
            // Inside parentheses or brackets means inside a condition, an argument or a subscript.
            const bool statementLevel = open.isEmpty() || open.last() == QLatin1Char('{');
            const qsizetype lineStart = code.lastIndexOf(QLatin1Char('\n'), i) + 1;
            // What comes before, with the file's start standing as a statement boundary.
            const qsizetype from = std::max<qsizetype>(0, i - 200);
            const QString start =
                (from == 0 ? QStringLiteral(";") : QString()) + code.mid(from, i - from);
            if (operatorName.match(start).hasMatch())
                continue; // the declaration of an awaitable's operator co_await
            const bool fault = !statementLevel || !before.match(start).hasMatch() ||
                               !operand.match(code, i).hasMatch();
            if (fault) {
                const qsizetype lineEnd = source.indexOf(QLatin1Char('\n'), i);
                faults << QStringLiteral("%1: %2")
                              .arg(code.left(i).count(QLatin1Char('\n')) + 1)
                              .arg(source.mid(lineStart, lineEnd - lineStart).trimmed());
            }
            i += keyword.size() - 1;
        }
    }
    return faults;
}

TEST(CoAwaitHabits, TheCheckTellsTheHouseFormFromTheFaultyOnes) {
    const char* const allowed[] = {
        "auto t = f(); co_await t;",
        "const bool ok = co_await t;",
        "x = co_await std::move(task);",
        "co_return co_await std::move(task);",
        "if (ok) { co_await saving; }",
        "else co_await saving;",
        "connect(a, b, [] () -> Task<void> { co_await self->_pending; });",
        "// co_await f(); in a comment\nco_await t;",
        "auto s = QStringLiteral(\"co_await f()\"); co_await t;",
        "auto s = R\"(co_await (x))\"; co_await t;",
        "ManualClock clock{1'700'000}; char c = '('; co_await t;",
    };
    const char* const refused[] = {
        "co_await f();",
        "const auto r = co_await vault.add(a);",
        "co_await QCoro::sleepFor(ms);",
        "if (co_await t) {}",
        "if (const bool ok = co_await t; ok) {}",
        "while ((co_await t).has_value()) {}",
        "for (int n = 2; (co_await read(key)).has_value(); ++n) {}",
        "const bool both = a && co_await t;",
        "const int v = c ? co_await t : 0;",
        "use(co_await t);",
        "const bool same = x == co_await t;",
        "co_await *pointer;",
    };
    for (const char* text : allowed)
        EXPECT_TRUE(coAwaitFaults(QString::fromUtf8(text)).isEmpty()) << text;
    for (const char* text : refused)
        EXPECT_EQ(coAwaitFaults(QString::fromUtf8(text)).size(), 1) << text;
}

TEST(CoAwaitHabits, EverySourceFollowsTheHouseForm) {
    const QDir root(QStringLiteral(KEYWELL_SOURCE_DIR));
    int files = 0;
    QStringList faults;
    for (const QString folder : {"app", "cli", "service", "host", "tests", "bench", "fuzz"}) {
        QDirIterator it(root.filePath(folder), {"*.cpp", "*.h"}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
            ++files;
            // This file quotes the faulty forms on purpose.
            if (file.fileName().endsWith(QStringLiteral("test_co_await_habits.cpp")))
                continue;
            for (const QString& fault : coAwaitFaults(QString::fromUtf8(file.readAll())))
                faults << root.relativeFilePath(file.fileName()) + QLatin1Char(':') + fault;
        }
    }
    EXPECT_GT(files, 100);
    EXPECT_TRUE(faults.isEmpty()) << "co_await outside the house form:\n"
                                  << faults.join(QLatin1Char('\n')).toStdString();
}

} // namespace
