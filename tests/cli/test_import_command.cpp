/*
 * Tests the `import` command on the WrittenExports fixture, whose manifest maps each export file
 * name to what reading it should give. That is an optional password, whether and which format to
 * force, the accounts without ids, and a count of skipped entries. Each account is printed as one
 * JSON line and compared after its id is removed. Other tests cover wrong or missing passwords,
 * unreadable or mis-forced files, and usage errors that exit with 2.
 */
#include "run_cli.h"
#include "support/written_exports.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

using test::ProgramResult;
using test::runCli;
using Json = nlohmann::json;

using ImportCommand = test::WrittenExports;

} // namespace

TEST_F(ImportCommand, PrintsTheAccountsOfEveryFormatInTheShapeOfParse) {
    for (const auto& [name, expected] : manifest->items()) {
        SCOPED_TRACE(name);
        // The password goes to standard input with a newline only when the manifest gives one as a
        // string. Otherwise standard input is empty.
        const QByteArray password =
            expected["password"].is_string()
                ? QByteArray::fromStdString(expected["password"].get<std::string>()) + "\n"
                : QByteArray();
        QStringList arguments{QStringLiteral("import"), path(name)};
        // When the entry is marked forced, the format is named with --format rather than left to
        // the command.
        if (expected["forced"].get<bool>())
            arguments << QStringLiteral("--format")
                      << QString::fromStdString(expected["format"].get<std::string>());
        const auto result = runCli(arguments, password);
        ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
        const QStringList lines = result.outLines();
        // The count is checked first, so indexing expected["accounts"][i] in the loop stays in
        // range.
        ASSERT_EQ(static_cast<size_t>(lines.size()), expected["accounts"].size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            Json account = Json::parse(lines[i].toStdString());
            // Each id must be a string, but its value is not compared because it is erased just
            // below.
            EXPECT_TRUE(account["id"].is_string());
            account.erase("id");
            EXPECT_EQ(account, expected["accounts"][static_cast<size_t>(i)]);
        }
        // Entries left out are named on standard error by position only.
        EXPECT_EQ(result.err.contains(QStringLiteral("left out")),
                  expected["skipped"].get<int>() > 0);
        EXPECT_FALSE(result.err.contains(QStringLiteral("JBSW")));
    }
}

TEST_F(ImportCommand, AWrongPasswordOrAnUnreadableFilePrintsNoAccount) {
    const auto wrong =
        runCli({QStringLiteral("import"), path("aegis-encrypted.json")}, "not the password\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.out.isEmpty());
    EXPECT_TRUE(wrong.err.contains(QStringLiteral("Wrong password"))) << wrong.err.toStdString();

    // An encrypted file with empty standard input must fail with exit 1 and print no account.
    const auto noPassword = runCli({QStringLiteral("import"), path("2fas-encrypted.2fas")}, {});
    EXPECT_EQ(noPassword.exitCode, 1);
    EXPECT_TRUE(noPassword.out.isEmpty());

    // Plain prose that matches no export format must be reported as "not an export".
    const QString prose = folder->filePath(QStringLiteral("notes.txt"));
    QFile file(prose);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("shopping: milk, eggs\n");
    file.close();
    const auto unknown = runCli({QStringLiteral("import"), prose});
    EXPECT_EQ(unknown.exitCode, 1);
    EXPECT_TRUE(unknown.out.isEmpty());
    EXPECT_TRUE(unknown.err.contains(QStringLiteral("not an export")));

    // Read as another format than it is, a file says what it is not.
    const auto forced = runCli({QStringLiteral("import"), QStringLiteral("--format"),
                                QStringLiteral("2fas"), path("aegis-plain.json")});
    EXPECT_EQ(forced.exitCode, 1);
    EXPECT_TRUE(forced.out.isEmpty());
    EXPECT_TRUE(forced.err.contains(QStringLiteral("2FAS"))) << forced.err.toStdString();

    const auto missing = runCli({QStringLiteral("import"), path("no-such-file")});
    EXPECT_EQ(missing.exitCode, 1);
}

TEST_F(ImportCommand, UsageErrors) {
    EXPECT_EQ(runCli({QStringLiteral("import")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("import"), path("links.txt"), path("ente.txt")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("import"), QStringLiteral("--format"),
                      QStringLiteral("keepass"), path("links.txt")})
                  .exitCode,
              2);
    EXPECT_EQ(runCli({QStringLiteral("import"), QStringLiteral("--format")}).exitCode, 2);
    EXPECT_EQ(runCli({QStringLiteral("import"), QStringLiteral("--x"), path("links.txt")}).exitCode,
              2);
    // Forcing the otpauth format on the links file is accepted and succeeds with exit 0.
    const auto forcedName =
        runCli({QStringLiteral("import"), QStringLiteral("--format=otpauth"), path("links.txt")});
    EXPECT_EQ(forcedName.exitCode, 0);
    EXPECT_EQ(runCli({QStringLiteral("import"), QStringLiteral("--help")}).exitCode, 0);
}

} // namespace keywell
