/*
 * Tests the importer on small hand-made inputs: format detection from content alone, the per-entry
 * rules that take, fix up or skip Aegis entries, the error and format reported for files it cannot
 * read, reading with a forced format, refusal of oversized key-derivation parameters, and format
 * names. The two helpers build plain Aegis documents, with entries spliced in as raw JSON text.
 */
#include "transfer/import_file.h"

#include <gtest/gtest.h>

using namespace keywell;
using namespace keywell::transfer;

namespace {

// Null slots and params mark the document as unencrypted; entries are inserted as given, so
// callers join several with commas.
QByteArray aegisPlain(const QByteArray& entries) {
    return QByteArray(R"({"version":1,"header":{"slots":null,"params":null},)"
                      R"("db":{"version":2,"entries":[)") +
           entries + "]}}";
}

// The first arg call fills %1 to %3 with the three strings, then the next two fill %4 with digits
// and %5 with period; all values are inserted unescaped into JSON.
QByteArray aegisEntry(const char* type, const char* secret, const char* algo, int digits,
                      int period) {
    return QStringLiteral(R"({"type":"%1","name":"n","issuer":"I","info":{"secret":"%2",)"
                          R"("algo":"%3","digits":%4,"period":%5}})")
        .arg(QLatin1String(type), QLatin1String(secret), QLatin1String(algo))
        .arg(digits)
        .arg(period)
        .toUtf8();
}

} // namespace

// A case with no format must also fail to import and give no accounts, not merely go undetected.
TEST(ImportFile, FormatIsFoundFromTheContent) {
    const struct {
        const char* name;
        QByteArray bytes;
        std::optional<ImportFormat> format;
    } cases[] = {
        {"empty", "", std::nullopt},
        {"prose", "Dear diary, today I set up two-factor sign-in.", std::nullopt},
        {"other JSON", R"({"accounts":[]})", std::nullopt},
        {"empty JSON list", "[]", std::nullopt},
        {"JSON that breaks off", R"({"header":{},"db":{"entries":[)", std::nullopt},
        {"binary noise", QByteArray("\xff\xfe\x00\x01", 4), std::nullopt},
        {"Aegis", aegisPlain(""), ImportFormat::Aegis},
        {"2FAS", R"({"services":[],"schemaVersion":4})", ImportFormat::TwoFas},
        {"andOTP", R"([{"secret":"JBSWY3DPEHPK3PXP","type":"TOTP"}])", ImportFormat::AndOtp},
        {"Bitwarden", R"({"encrypted":false,"items":[]})", ImportFormat::Bitwarden},
        {"Bitwarden CSV", "name,login_username,login_totp\r\n", ImportFormat::Bitwarden},
        {"FreeOTP+", R"({"tokens":[],"tokenOrder":[]})", ImportFormat::FreeOtpPlus},
        {"Proton", R"({"version":1,"entries":[]})", ImportFormat::Proton},
        {"Authenticator Pro", R"({"Authenticators":[]})", ImportFormat::AuthenticatorPro},
        {"Steam", R"({"shared_secret":"AQID","account_name":"a"})", ImportFormat::SteamMaFile},
        {"links after a comment and a byte order mark",
         "\xEF\xBB\xBF# mine\n\notpauth://totp/a?secret=JBFHX9CSUMMI2IFV\n",
         ImportFormat::OtpauthList},
        {"Ente", "otpauth://totp/a?secret=JBFHX9CSUMMI2IFV&codeDisplay=%7B%7D\n",
         ImportFormat::EnteAuth},
        {"text that only mentions a link", "see otpauth://totp/a?secret=JBFHX9CSUMMI2IFV",
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto detected = detectFormat(c.bytes);
        // Turns the detection result into an optional format so a missed detection and a wrong
        // format both fail the same comparison.
        EXPECT_EQ(detected ? std::optional(detected->format) : std::nullopt, c.format) << c.name;
        if (!c.format) {
            const ImportResult result = readImport(c.bytes);
            EXPECT_NE(result.error, ImportError::None) << c.name;
            EXPECT_TRUE(result.accounts.empty()) << c.name;
        }
    }
}

TEST(ImportFile, EntriesAreTakenOrLeftOutByTheAppsRules) {
    // Nine entries: the first three are taken, the second after normalising, and the Steam one
    // with its digits changed; the last six are each skipped for one reason: bad Base32, too
    // short, MD5, 12 digits, period 0 and an unknown type.
    const QByteArray file =
        aegisPlain(aegisEntry("totp", "JBFHX9CSUMMI2IFV", "SHA256", 7, 20) + "," + // taken
                   aegisEntry("TOTP", "jbsw y3dp ehpk 3pxp", "sha-512", 10, 3600) + "," +
                   aegisEntry("steam", "JBFHX9CSUMMI2IFV", "SHA1", 6, 30) + "," + // 5 letters
                   aegisEntry("totp", "JBSWY3DPEHPK3P01", "SHA1", 6, 30) + "," +  // not Base32
                   aegisEntry("totp", "JBSWY3DP", "SHA1", 6, 30) + "," +          // too short
                   aegisEntry("totp", "JBFHX9CSUMMI2IFV", "MD5", 6, 30) + "," +
                   aegisEntry("totp", "JBFHX9CSUMMI2IFV", "SHA1", 12, 30) + "," +
                   aegisEntry("totp", "JBFHX9CSUMMI2IFV", "SHA1", 6, 0) + "," +
                   aegisEntry("yandex", "JBFHX9CSUMMI2IFV", "SHA256", 8, 30));
    const ImportResult result = readImport(file);
    ASSERT_EQ(result.error, ImportError::None);
    // Three taken plus six skipped accounts for all nine entries.
    ASSERT_EQ(result.accounts.size(), 3u);
    EXPECT_EQ(result.accounts[0].digits, 7);
    EXPECT_EQ(result.accounts[0].period, 20);
    EXPECT_EQ(result.accounts[0].algorithm, QStringLiteral("SHA256"));
    // The lower-case, spaced secret comes back upper-cased without spaces, and "sha-512" becomes
    // "SHA512".
    EXPECT_EQ(result.accounts[1].secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(result.accounts[1].algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(result.accounts[1].type, QStringLiteral("totp"));
    // The Steam entry, written with 6 digits, comes back with 5.
    EXPECT_EQ(result.accounts[2].type, QStringLiteral("steam"));
    EXPECT_EQ(result.accounts[2].digits, 5);
    EXPECT_EQ(result.skipped, 6);
    // The reasons name entries by number, never by their secrets.
    EXPECT_TRUE(result.detail.contains(QStringLiteral("entry 4"))) << result.detail.toStdString();
    EXPECT_FALSE(result.detail.contains(QStringLiteral("JBSW")));
    // Each taken entry gets its own id.
    EXPECT_NE(result.accounts[0].id, result.accounts[1].id);
}

TEST(ImportFile, ExportsThatCannotBeReadSayWhatTheyAreAndImportNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
        ImportError error;
        ImportFormat format;
    } cases[] = {
        {"password-protected Bitwarden",
         R"({"encrypted":true,"passwordProtected":true,"salt":"x","data":"y"})",
         ImportError::Unsupported, ImportFormat::Bitwarden},
        {"encrypted Ente", R"({"version":1,"kdfParams":{},"encryptedData":"x"})",
         ImportError::Unsupported, ImportFormat::EnteAuth},
        {"password-protected Proton", R"({"version":1,"salt":"x","content":"y"})",
         ImportError::Unsupported, ImportFormat::Proton},
        {"Aegis without entries", R"({"header":{},"db":{"version":2}})", ImportError::Damaged,
         ImportFormat::Aegis},
        {"encrypted Aegis with a damaged header",
         R"({"header":{"slots":[],"params":{"nonce":"zz","tag":""}},"db":"AAAA"})",
         ImportError::PasswordNeeded, ImportFormat::Aegis},
        {"2FAS with broken encrypted services",
         R"({"services":[],"schemaVersion":4,"servicesEncrypted":"not base64!:x"})",
         ImportError::PasswordNeeded, ImportFormat::TwoFas},
        {"a list of links that are all broken", "otpauth://totp/a?secret=0000\n",
         ImportError::Damaged, ImportFormat::OtpauthList},
        {"Authenticator Pro header and nothing else", "AUTHENTICATORPRO", ImportError::Damaged,
         ImportFormat::AuthenticatorPro},
    };
    for (const auto& c : cases) {
        // Even when nothing can be read, the result still names the format it found and gives an
        // error with non-empty text.
        const ImportResult result = readImport(c.bytes);
        EXPECT_EQ(result.error, c.error) << c.name << ": " << result.detail.toStdString();
        EXPECT_EQ(result.format, c.format) << c.name;
        EXPECT_TRUE(result.accounts.empty()) << c.name;
        EXPECT_FALSE(importErrorText(result.error).isEmpty()) << c.name;
    }
    // With a password, the damaged encryption is said as such rather than as a wrong password.
    EXPECT_EQ(readImport(cases[4].bytes, QStringLiteral("pw")).error, ImportError::Damaged);
    // cases[4] and cases[5] are the two encrypted files with broken headers; with a password they
    // must report Damaged.
    EXPECT_EQ(readImport(cases[5].bytes, QStringLiteral("pw")).error, ImportError::Damaged);
}

// The same plain Aegis file gives one account when Aegis is forced, and an error, with the forced
// format reported, under each of the other formats.
TEST(ImportFile, AForcedFormatReadsOnlyThatFormat) {
    const QByteArray aegis = aegisPlain(aegisEntry("totp", "JBFHX9CSUMMI2IFV", "SHA1", 6, 30));
    EXPECT_EQ(readImport(aegis, std::nullopt, ImportFormat::Aegis).accounts.size(), 1u);
    for (ImportFormat other : allImportFormats()) {
        if (other == ImportFormat::Aegis)
            continue;
        const ImportResult result = readImport(aegis, std::nullopt, other);
        EXPECT_NE(result.error, ImportError::None) << importFormatName(other).toStdString();
        EXPECT_EQ(result.format, other);
        EXPECT_TRUE(result.accounts.empty());
    }
}

TEST(ImportFile, HostileKeyDerivationParametersAreRefusedQuickly) {
    // A slot asking for 2^40 scrypt blocks (128 TiB) must not be tried.
    const QByteArray aegis = QByteArray(R"({"version":1,"header":{"slots":[{"type":1,)") +
                             R"("key":"00","key_params":{"nonce":"000000000000000000000000",)" +
                             R"("tag":"00000000000000000000000000000000"},"n":1099511627776,)" +
                             R"("r":8,"p":1,"salt":"00"}],"params":{"nonce":)" +
                             R"("000000000000000000000000","tag":)" +
                             R"("00000000000000000000000000000000"}},"db":"AAAA"})";
    const ImportResult result = readImport(aegis, QStringLiteral("pw"));
    // The refused slot comes out as WrongPassword, as if no password could open it.
    EXPECT_EQ(result.error, ImportError::WrongPassword);
    // andOTP's rounds beyond ten million: not taken for an andOTP file at all.
    QByteArray andOtp(64, '\xff');
    andOtp[0] = '\x7f';
    EXPECT_FALSE(detectFormat(andOtp));
}

// Each format's own name maps back to it; "FreeOTP+" and "stratum" are accepted as further names,
// and an unknown name gives no format.
TEST(ImportFile, NamesOnTheCommandLine) {
    for (ImportFormat format : allImportFormats())
        EXPECT_EQ(importFormatFromName(importFormatName(format)), format);
    EXPECT_EQ(importFormatFromName(QStringLiteral("FreeOTP+")), ImportFormat::FreeOtpPlus);
    EXPECT_EQ(importFormatFromName(QStringLiteral("stratum")), ImportFormat::AuthenticatorPro);
    EXPECT_EQ(importFormatFromName(QStringLiteral("keepass")), std::nullopt);
}
