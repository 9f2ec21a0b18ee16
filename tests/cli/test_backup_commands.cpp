/*
 * Runs the built command-line tool as a child process to create and open password-protected
 * backups. It also checks that those backups work with the library's Backup export and restore in
 * both directions. Each test works in its own temporary directory and passes the password on
 * standard input, with a newline, a CRLF or nothing after it. Failure cases check exit code 1, the
 * exact error text, and that no output file is left behind. Calls missing arguments must exit with
 * 2.
 */
#include "run_cli.h"
#include "store/backup.h"
#include "support/await.h"
#include "support/hostile_json.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::runCli;

// The non-ASCII character checks that the password survives the trip through standard input as
// UTF-8.
const QString password = QStringLiteral("pässword 1");

// Each line is exactly what one account serialises to, key order included, so the tool's output
// and toJson().dump() can be compared as strings; the two accounts differ in algorithm, digits,
// type and counter.
const QStringList accountLines = {
    QStringLiteral(R"({"id":"a1","issuer":"Acme","label":"ann","secret":"JBSWY3DPEHPK3PXP",)"
                   R"("algorithm":"SHA1","digits":6,"period":30,"type":"totp","counter":0})"),
    QStringLiteral(R"({"id":"b2","issuer":"Bänk","label":"bob","secret":"KRSXG5CTMVRXEZLU",)"
                   R"("algorithm":"SHA256","digits":8,"period":30,"type":"hotp","counter":12})"),
};

class BackupCommands : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path(const QString& name) const { return dir.filePath(name); }
    // An ASSERT inside this void helper returns only from the helper, not from the calling test.
    void writeFile(const QString& name, const QByteArray& bytes) const {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Gives an empty array when the file cannot be opened, so a missing file fails a comparison
    // rather than the test's setup.
    QByteArray readFile(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QTemporaryDir dir;
};

TEST_F(BackupCommands, CreatedBackupOpensInTheCliAndInTheApp) {
    // The extra blank line at the end must be skipped, since exactly two accounts come back below.
    writeFile("accounts.jsonl", (accountLines.join('\n') + "\n\n").toUtf8());
    const auto created = runCli({"backup-create", path("accounts.jsonl"), "-o", path("out.oab")},
                                password.toUtf8() + "\n");
    ASSERT_EQ(created.exitCode, 0) << created.err.toStdString();
    const QByteArray file = readFile("out.oab");
    // The output is a JSON object and must not contain the first account's secret in plain text.
    EXPECT_TRUE(file.endsWith('}'));
    EXPECT_FALSE(file.contains("JBSWY3DPEHPK3PXP"));

    const auto opened = runCli({"backup-open", path("out.oab")}, password.toUtf8());
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.outLines(), accountLines);

    // The same bytes restored through the library prove the tool writes the app's format; index 1
    // checks that the HOTP account with counter 12 survives unchanged.
    const auto restored = test::await(Backup::restore(QString::fromUtf8(file), password));
    ASSERT_EQ(restored.size(), 2);
    EXPECT_EQ(QString::fromStdString(restored[1].toJson().dump()), accountLines[1]);
}

TEST_F(BackupCommands, AppExportOpensInTheCli) {
    const auto accounts = QList<OtpAccount>{
        OtpAccount::fromJson(nlohmann::ordered_json::parse(accountLines[0].toStdString()))};
    writeFile("app.oab", test::await(Backup::exportBackup(accounts, password)).toUtf8());
    // A CRLF after the password must be stripped just like a bare newline.
    const auto opened = runCli({"backup-open", path("app.oab")}, password.toUtf8() + "\r\n");
    ASSERT_EQ(opened.exitCode, 0) << opened.err.toStdString();
    EXPECT_EQ(opened.outLines(), QStringList{accountLines[0]});
}

TEST_F(BackupCommands, FailuresPrintTheBackupsOwnTexts) {
    writeFile("accounts.jsonl", accountLines[0].toUtf8());
    // Seven characters, one short of the minimum, so the tool must refuse before any output file
    // is written.
    const auto shortPassword =
        runCli({"backup-create", path("accounts.jsonl"), "-o", path("out.oab")}, "1234567\n");
    EXPECT_EQ(shortPassword.exitCode, 1);
    EXPECT_EQ(shortPassword.err, QStringLiteral("Use a password of at least 8 characters.\n"));
    EXPECT_FALSE(QFile::exists(path("out.oab")));

    // Here the password has no line ending at all; standard input simply closes after it.
    ASSERT_EQ(
        runCli({"backup-create", path("accounts.jsonl"), "-o", path("out.oab")}, password.toUtf8())
            .exitCode,
        0);
    const auto wrong = runCli({"backup-open", path("out.oab")}, "wrong password\n");
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.out, QString());
    EXPECT_EQ(wrong.err, QStringLiteral("Wrong password, or the file has been changed.\n"));

    // A JSON object with an unknown format gets the same message as the partly valid backup below,
    // whose fields are wrong.
    writeFile("not.oab", R"({"format":"something else"})");
    const auto notBackup = runCli({"backup-open", path("not.oab")}, password.toUtf8());
    EXPECT_EQ(notBackup.exitCode, 1);
    EXPECT_EQ(notBackup.err, QStringLiteral("This is not a TAVERO Authenticator backup file.\n"));

    writeFile("broken.oab", R"({"format":"olva-authenticator-backup","kdf":1})");
    const auto broken = runCli({"backup-open", path("broken.oab")}, password.toUtf8());
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_EQ(broken.err, QStringLiteral("This is not a TAVERO Authenticator backup file.\n"));
}

TEST_F(BackupCommands, BadAccountLineIsNamedByNumberWithoutEchoingIt) {
    writeFile("accounts.jsonl", (accountLines[0] + "\n[\"JBSWY3DPEHPK3PXP\"]\n").toUtf8());
    const auto result =
        runCli({"backup-create", path("accounts.jsonl"), "-o", path("out.oab")}, password.toUtf8());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_TRUE(result.err.contains(QStringLiteral("line 2"))) << result.err.toStdString();
    EXPECT_FALSE(result.err.contains(QStringLiteral("JBSWY3DP")));
    EXPECT_FALSE(QFile::exists(path("out.oab")));

    // A missing -o option and a missing file path both exit with 2, apart from the 1 used for
    // refused input.
    EXPECT_EQ(runCli({"backup-create", path("accounts.jsonl")}, {}).exitCode, 2);
    EXPECT_EQ(runCli({"backup-open"}, {}).exitCode, 2);
}

TEST_F(BackupCommands, DeepWideAndOversizedFilesAreNotBackups) {
    const QString notABackup = QStringLiteral("This is not a TAVERO Authenticator backup file.\n");
    // Each hostile document is tried twice: on its own, and nested as a field of an object that
    // carries the right format name.
    for (const auto& document : test::hostileDocuments()) {
        for (const QByteArray& text :
             {document.text,
              R"({"format":"olva-authenticator-backup","x":)" + document.text + "}"}) {
            writeFile("hostile.oab", text);
            const auto opened = runCli({"backup-open", path("hostile.oab")}, password.toUtf8());
            EXPECT_EQ(opened.exitCode, 1) << document.name;
            EXPECT_EQ(opened.err, notABackup) << document.name;
        }
    }
    // Refused from its size, before the password is asked for (none is given here).
    {
        QFile file(path("huge.oab"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(Backup::maxFileBytes + 1)); // sparse: nothing is written
    }
    // No input is given, so the expected error text can only come from the size check.
    const auto huge = runCli({"backup-open", path("huge.oab")}, {});
    EXPECT_EQ(huge.exitCode, 1);
    EXPECT_EQ(huge.err, notABackup);
}

} // namespace
} // namespace keywell
