/*
 * Tests the `export` command. Each fixture writes three stored-form accounts to a JSONL file and
 * turns them into a password-protected backup with `backup-create`. The tests then export that
 * backup in each format and read the result back with transfer::readImport. expected() gives the
 * accounts from the raw lines with ids removed, and imported() gives the same shape from an
 * export, so the two compare directly. Other tests cover export to standard output, reuse of the
 * backup password, and failures, which must leave no output file and must not overwrite the
 * backup.
 */
#include "run_cli.h"
#include "transfer/import_file.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace keywell {
namespace {

using test::runCli;

// The non-ASCII letter means the password's bytes must survive unchanged from standard input to
// the sealed backup. One test below also decodes this password as UTF-8 to open an export.
const QByteArray backupPassword = "bäckup pw";

// Accounts in their stored form: a 7-digit 20 s TOTP, an HOTP with a counter, a Steam account
// and a name with the characters links give meaning to.
const QByteArray accountLines =
    R"({"id":"a","issuer":"Bank","label":"ann","secret":"5OM4WOOGPLQEF6UGN3CPEOOLWU",)"
    R"("algorithm":"SHA256","digits":7,"period":20,"type":"totp","counter":0})"
    "\n"
    R"({"id":"b","issuer":"","label":"x:y & z?","secret":"KRSXG5CTMVRXEZLU",)"
    R"("algorithm":"SHA512","digits":8,"period":30,"type":"hotp","counter":4294967300})"
    "\n"
    R"({"id":"c","issuer":"Steam","label":"gamer","secret":"JBSWY3DPEHPK3PXP",)"
    R"("algorithm":"SHA1","digits":5,"period":30,"type":"steam","counter":0})"
    "\n";

// Each test gets its own temporary directory and a freshly made backup, so files written by one
// test never reach another.
class ExportCommand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        QFile accounts(path("accounts.jsonl"));
        ASSERT_TRUE(accounts.open(QIODevice::WriteOnly));
        accounts.write(accountLines);
        accounts.close();
        // backup-create reads the password from standard input as one line. If this assertion
        // fails, SetUp stops and the test body does not run.
        const auto made = runCli({QStringLiteral("backup-create"), path("accounts.jsonl"),
                                  QStringLiteral("-o"), backup()},
                                 backupPassword + "\n");
        ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    }

    // Resolves a name inside the temporary directory, so every file made by a test is removed
    // along with it.
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
    QString backup() const { return path("mine.oab"); }

    // The accounts as the stored lines give them, without their ids.
    static std::vector<nlohmann::ordered_json> expected() {
        std::vector<nlohmann::ordered_json> out;
        for (const QByteArray& line : accountLines.split('\n')) {
            // Splitting on '\n' leaves an empty last piece after the final newline, and that piece
            // is skipped here.
            if (line.isEmpty())
                continue;
            auto object = nlohmann::ordered_json::parse(line.toStdString());
            // Ids are removed on both sides of each comparison, so only the account contents must
            // survive the round trip.
            object.erase("id");
            out.push_back(object);
        }
        return out;
    }

    QTemporaryDir dir;
};

// Uses EXPECT rather than ASSERT because gtest's ASSERT macros cannot return a vector. A failed
// read therefore records a failure and yields an empty list, which then also fails the comparison
// with expected().
std::vector<nlohmann::ordered_json> imported(const QByteArray& bytes, const QString& password) {
    const auto result = transfer::readImport(bytes, password);
    EXPECT_EQ(result.error, transfer::ImportError::None) << result.detail.toStdString();
    std::vector<nlohmann::ordered_json> out;
    for (const OtpAccount& account : result.accounts) {
        auto object = account.toJson();
        object.erase("id");
        out.push_back(object);
    }
    return out;
}

} // namespace

TEST_F(ExportCommand, EveryFormatIsWrittenOwnerOnlyAndImportsBackUnchanged) {
    // Standard input holds the backup password first. Only "aegis" adds a second line, the export
    // password, which the import then needs; the plain formats import with an empty password.
    const struct {
        const char* format;
        QByteArray input;
        QString importPassword;
        bool plain;
    } cases[] = {
        {"aegis", backupPassword + "\nexport pw\n", QStringLiteral("export pw"), false},
        {"aegis-plain", backupPassword + "\n", QString(), true},
        {"otpauth", backupPassword + "\n", QString(), true},
    };
    for (const auto& c : cases) {
        const QString out = dir.filePath(QStringLiteral("out-") + QLatin1String(c.format));
        const auto run = runCli({QStringLiteral("export"), QStringLiteral("--format"),
                                 QLatin1String(c.format), QStringLiteral("-o"), out, backup()},
                                c.input);
        ASSERT_EQ(run.exitCode, 0) << c.format << run.err.toStdString();
        // The "in the clear" warning must appear exactly for the two plain formats and never for
        // the sealed one.
        EXPECT_EQ(run.err.contains(QLatin1String("in the clear")), c.plain) << c.format;
        EXPECT_TRUE(run.out.isEmpty());
        QFile file(out);
        struct stat status {};
        ASSERT_EQ(stat(QFile::encodeName(out).constData(), &status), 0);
        // Masking with 0777 keeps only the permission bits, which must be 0600: read and write for
        // the owner alone.
        EXPECT_EQ(status.st_mode & 0777, 0600u) << c.format;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(imported(file.readAll(), c.importPassword), expected()) << c.format;
    }
}

TEST_F(ExportCommand, WithoutAFileTheExportGoesToStandardOutput) {
    const auto run =
        runCli({QStringLiteral("export"), QStringLiteral("--format=otpauth"), backup()},
               backupPassword + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(imported(run.out.toUtf8(), {}), expected());
    // The Steam type keeps its own scheme in the link, and the HOTP counter of 4294967300, above
    // 2^32, is written out in full.
    EXPECT_TRUE(run.out.contains(QLatin1String("otpauth://steam/Steam:gamer?")));
    EXPECT_TRUE(run.out.contains(QLatin1String("&counter=4294967300")));
}

TEST_F(ExportCommand, TheSamePasswordSealsTheExportWhenAsked) {
    // With --same-password, standard input carries only the backup password, and the export must
    // then open with that same password.
    const auto run = runCli({QStringLiteral("export"), QStringLiteral("--format"),
                             QStringLiteral("aegis"), QStringLiteral("--same-password"), backup()},
                            backupPassword + "\n");
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(imported(run.out.toUtf8(), QString::fromUtf8(backupPassword)), expected());
}

TEST_F(ExportCommand, FailuresSayWhyAndWriteNothing) {
    QFile damaged(path("damaged.oab"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // This file is valid JSON but not a backup.
    damaged.write("{\"not\":\"a backup\"}");
    damaged.close();
    // Exit 1 marks failures found while running: passwords, missing or damaged files, and a
    // missing or empty export password. Exit 2 marks usage errors. The "empty export password"
    // case sends a blank second line.
    const struct {
        const char* name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
    } cases[] = {
        {"wrong password", {QStringLiteral("--format=otpauth"), backup()}, "nope\n", 1},
        {"no password", {QStringLiteral("--format=otpauth"), backup()}, "", 1},
        {"missing backup", {QStringLiteral("--format=otpauth"), path("none.oab")}, "pw\n", 1},
        {"damaged backup", {QStringLiteral("--format=otpauth"), path("damaged.oab")}, "pw\n", 1},
        {"no export password",
         {QStringLiteral("--format=aegis"), backup()},
         backupPassword + "\n",
         1},
        {"empty export password",
         {QStringLiteral("--format=aegis"), backup()},
         backupPassword + "\n\n",
         1},
        {"no format", {backup()}, backupPassword + "\n", 2},
        {"unknown format", {QStringLiteral("--format=andotp"), backup()}, "", 2},
        {"two backups", {QStringLiteral("--format=otpauth"), backup(), backup()}, "", 2},
        {"same password for a plain export",
         {QStringLiteral("--format=otpauth"), QStringLiteral("--same-password"), backup()},
         "",
         2},
        {"unknown option",
         {QStringLiteral("--format=otpauth"), QStringLiteral("-x"), backup()},
         "",
         2},
    };
    for (const auto& c : cases) {
        // "-o out" comes before each case's own arguments. Every case must leave standard output
        // empty, say something on standard error, and create no out file.
        const auto run = runCli(
            QStringList{QStringLiteral("export"), QStringLiteral("-o"), path("out")} + c.arguments,
            c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.name;
        EXPECT_FALSE(run.err.isEmpty()) << c.name;
        EXPECT_TRUE(run.out.isEmpty()) << c.name;
        EXPECT_FALSE(QFile::exists(path("out"))) << c.name;
    }
    // The export never replaces the backup it reads, under any of its names.
    const QByteArray before = [&] {
        QFile f(backup());
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // "<dir>/./mine.oab" is another spelling of the backup's own path. It must be refused as a
    // usage error, exit 2, with the backup's bytes left exactly as before.
    const auto run =
        runCli({QStringLiteral("export"), QStringLiteral("--format=otpauth"), QStringLiteral("-o"),
                dir.path() + QStringLiteral("/./mine.oab"), backup()},
               backupPassword + "\n");
    EXPECT_EQ(run.exitCode, 2);
    QFile after(backup());
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
}

} // namespace keywell
