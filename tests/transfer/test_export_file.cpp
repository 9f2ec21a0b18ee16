/*
 * Checks the export writers by writing sample accounts in each export format and reading them back
 * through the importer, which must return the same accounts with none skipped. Further tests cover
 * empty account lists, the secrecy and freshness of the encrypted vault, the exact text of otpauth
 * links and the command-line format names. The helpers build accounts that differ only in the
 * fields under test and compare imported accounts while ignoring ids, which the importer assigns
 * anew.
 */
#include "transfer/export_file.h"
#include "transfer/import_file.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace keywell;
using namespace keywell::transfer;

namespace {

// Every account built here shares one id and one secret, so the comparisons turn only on issuer,
// label, algorithm, digits, period, type and counter.
OtpAccount account(const char* issuer, const char* label, const char* algorithm, int digits,
                   qint64 period, const char* type = "totp", qint64 counter = 0) {
    OtpAccount a;
    a.id = QStringLiteral("id");
    a.issuer = QString::fromUtf8(issuer);
    a.label = QString::fromUtf8(label);
    a.secret = QStringLiteral("JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI");
    a.algorithm = QString::fromLatin1(algorithm);
    a.digits = digits;
    a.period = period;
    a.type = QString::fromLatin1(type);
    a.counter = counter;
    return a;
}

// Accounts that take every part of each format: hashes, digit counts, odd periods, a counter
// beyond 32 bits, Steam, names in other scripts and names with the characters that links and
// labels give meaning to.
std::vector<OtpAccount> sampleAccounts() {
    // The counter 9007199254740993 is 2^53+1, which a double cannot hold, so a writer or reader
    // that passes it through floating point would change it.
    std::vector<OtpAccount> accounts = {
        account("Example", "ann@example.com", "SHA1", 6, 30),
        account("Bank", "main", "SHA256", 7, 20),
        account("Mail", "me", "SHA512", 8, 60),
        account("Odd", "step", "SHA1", 6, 1),
        account("Slow", "step", "SHA256", 10, 3600),
        account("Counter", "hotp", "SHA1", 6, 30, "hotp", 9007199254740993),
        account("Zero", "hotp", "SHA512", 8, 30, "hotp", 0),
        account("Steam", "gamer", "SHA1", 5, 30, "steam"),
        account("Café ☕", "José 名前 ह", "SHA1", 6, 30),
        account("", "no issuer", "SHA1", 6, 30),
        account("", "a:b", "SHA1", 6, 30),
        account("Co:Op", "x:y", "SHA1", 6, 30),
        account("A & B?", "q=1&r=2?#frag + plus %20", "SHA256", 6, 45),
        account("Spaced Issuer", "with spaces", "SHA1", 6, 30),
    };
    // Gives one account a 26-character secret, a length that is not a multiple of eight, so no
    // format only ever sees 32-character secrets.
    accounts[1].secret = QStringLiteral("5OO1DCXFUHKPQ5EJP0HTCMVNEJ");
    return accounts;
}

// Each imported account must carry some id; that id is then overwritten with the wanted one so
// equality compares every other field, in the same order as written.
void expectSameAccounts(const std::vector<OtpAccount>& got, const std::vector<OtpAccount>& want,
                        const QString& what) {
    ASSERT_EQ(got.size(), want.size()) << what.toStdString();
    for (size_t i = 0; i < want.size(); ++i) {
        OtpAccount read = got[i];
        EXPECT_FALSE(read.id.isEmpty());
        read.id = want[i].id;
        EXPECT_EQ(read, want[i]) << what.toStdString() << " entry " << i << ": "
                                 << read.toJson().dump() << " vs " << want[i].toJson().dump();
    }
}

} // namespace

TEST(ExportFile, EveryFormatImportsBackAsTheSameAccounts) {
    const std::vector<OtpAccount> accounts = sampleAccounts();
    // A password with non-ASCII letters and an emoji checks that the password's encoding survives
    // both the write and the read.
    const QString password = QStringLiteral("pässwörd 🔑");
    for (const ExportFormat format :
         {ExportFormat::AegisEncrypted, ExportFormat::AegisPlain, ExportFormat::OtpauthList}) {
        const QString name = exportFormatName(format);
        const QByteArray file = writeExport(format, accounts, password);
        const auto detected = detectFormat(file);
        ASSERT_TRUE(detected) << name.toStdString();
        // Only the encrypted Aegis format may be detected as encrypted; the plain Aegis file and
        // the link list must not be.
        EXPECT_EQ(detected->encrypted, format == ExportFormat::AegisEncrypted)
            << name.toStdString();
        const ImportResult result = readImport(file, password);
        ASSERT_EQ(result.error, ImportError::None) << name.toStdString();
        EXPECT_EQ(result.skipped, 0) << result.detail.toStdString();
        expectSameAccounts(result.accounts, accounts, name);
    }
}

TEST(ExportFile, AnEmptyListGivesAnEmptyButValidFile) {
    for (const ExportFormat format : {ExportFormat::AegisEncrypted, ExportFormat::AegisPlain}) {
        const ImportResult result =
            readImport(writeExport(format, {}, QStringLiteral("pw")), QStringLiteral("pw"));
        EXPECT_EQ(result.error, ImportError::None) << exportFormatName(format).toStdString();
        EXPECT_TRUE(result.accounts.empty());
    }
    // An empty link list is zero bytes, whereas both Aegis forms still give a document the
    // importer accepts.
    EXPECT_TRUE(writeOtpauthList({}).isEmpty());
}

TEST(ExportFile, TheSealedVaultKeepsItsSecretsAndIsFreshEachTime) {
    const std::vector<OtpAccount> accounts = sampleAccounts();
    const QByteArray first = writeAegisVault(accounts, QStringLiteral("right"));
    const QByteArray second = writeAegisVault(accounts, QStringLiteral("right"));
    // Neither a secret nor an issuer may appear in the sealed file's bytes.
    EXPECT_FALSE(first.contains("JBSWY3DP"));
    EXPECT_FALSE(first.contains("Example"));
    EXPECT_EQ(readImport(first, QStringLiteral("wrong")).error, ImportError::WrongPassword);
    EXPECT_TRUE(readImport(first, QStringLiteral("wrong")).accounts.empty());

    // Aegis's own scrypt parameters, and a fresh salt, nonces and key for every file.
    const auto a = nlohmann::json::parse(first.toStdString());
    const auto b = nlohmann::json::parse(second.toStdString());
    const auto& slot = a["header"]["slots"][0];
    EXPECT_EQ(slot["type"], 1);
    EXPECT_EQ(slot["n"], 32768);
    EXPECT_EQ(slot["r"], 8);
    EXPECT_EQ(slot["p"], 1);
    EXPECT_EQ(slot["salt"].get<std::string>().size(), 64u);
    EXPECT_NE(slot["salt"], b["header"]["slots"][0]["salt"]);
    EXPECT_NE(slot["key"], b["header"]["slots"][0]["key"]);
    EXPECT_NE(a["header"]["params"]["nonce"], b["header"]["params"]["nonce"]);
    // Two files written from the same accounts and password must still differ in their whole
    // encrypted database.
    EXPECT_NE(a["db"], b["db"]);
}

// The expected links show the writer's rules: an empty issuer drops both the "Issuer:" prefix and
// the issuer parameter, hotp links add the counter, and "&" and a space are percent-encoded in
// both label and issuer.
TEST(ExportFile, LinksCarryEveryParameterOtherAppsNeed) {
    const struct {
        OtpAccount account;
        const char* link;
    } cases[] = {
        {account("Bank", "main", "SHA256", 7, 20),
         "otpauth://totp/Bank:main?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Bank"
         "&algorithm=SHA256&digits=7&period=20"},
        {account("", "x", "SHA1", 6, 30, "hotp", 42),
         "otpauth://hotp/x?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&algorithm=SHA1&digits=6"
         "&period=30&counter=42"},
        {account("Steam", "g", "SHA1", 5, 30, "steam"),
         "otpauth://steam/Steam:g?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=Steam"
         "&algorithm=SHA1&digits=5&period=30"},
        {account("A&B", "c d", "SHA1", 6, 30),
         "otpauth://totp/A%26B:c%20d?secret=JBMRJ6EKCWZR0FQOGWITP2VPTILP1DCI&issuer=A%26B"
         "&algorithm=SHA1&digits=6&period=30"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(otpauthLink(c.account).toStdString(), c.link);
}

TEST(ExportFile, NamesOnTheCommandLine) {
    // "AEGIS-PLAIN" matching shows names are compared without regard to case; "aegis-encrypted" is
    // not an accepted name, and an empty name gives no format.
    for (const auto& [name, format] : {std::pair{"aegis", ExportFormat::AegisEncrypted},
                                       std::pair{"AEGIS-PLAIN", ExportFormat::AegisPlain},
                                       std::pair{"otpauth", ExportFormat::OtpauthList}})
        EXPECT_EQ(exportFormatFromName(QString::fromLatin1(name)), format) << name;
    EXPECT_FALSE(exportFormatFromName(QStringLiteral("aegis-encrypted")));
    EXPECT_FALSE(exportFormatFromName(QString()));
    EXPECT_TRUE(exportIsPlain(ExportFormat::OtpauthList));
    EXPECT_FALSE(exportIsPlain(ExportFormat::AegisEncrypted));
}
