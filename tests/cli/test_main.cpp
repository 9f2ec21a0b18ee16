/*
 * Tests the top-level entry of keywell-cli. The three help spellings print an overview listing
 * commands, and "help <command>" prints that command's usage. No command, an unknown command, or
 * help for an unknown command each exit with 2, print nothing and write an error.
 */
#include "run_cli.h"

#include <gtest/gtest.h>

namespace keywell {

using test::runCli;

TEST(CliMain, OverviewListsEveryCommand) {
    for (const char* help : {"--help", "-h", "help"}) {
        const auto result = runCli({QString::fromLatin1(help)});
        EXPECT_EQ(result.exitCode, 0) << help;
        EXPECT_TRUE(result.out.contains(QStringLiteral("\n  code ")));
        EXPECT_TRUE(result.out.contains(QStringLiteral("\n  parse ")));
    }
    const auto commandHelp = runCli({QStringLiteral("help"), QStringLiteral("parse")});
    EXPECT_EQ(commandHelp.exitCode, 0);
    EXPECT_TRUE(commandHelp.out.startsWith(QStringLiteral("Usage: keywell-cli parse")));
}

TEST(CliMain, UsageErrorsExitWithTwo) {
    for (const QStringList& arguments : QList<QStringList>{
             {}, {QStringLiteral("nope")}, {QStringLiteral("help"), QStringLiteral("nope")}}) {
        const auto result = runCli(arguments);
        EXPECT_EQ(result.exitCode, 2) << arguments.join(u' ').toStdString();
        EXPECT_TRUE(result.out.isEmpty());
        EXPECT_FALSE(result.err.isEmpty());
    }
}

} // namespace keywell
