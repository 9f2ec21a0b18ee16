/*
 * Reads every export file written by the WrittenExports fixture and checks each against its
 * manifest entry: whether the format is detected or must be forced, the format and encryption
 * found, the skipped count and the accounts read. Other tests check that encrypted files refuse a
 * missing or wrong password and that a file cut in half imports nothing, apart from text lists,
 * which keep their whole lines. The manifest and files come from the fixture, which writes them
 * once for the whole suite.
 */
#include "support/written_exports.h"
#include "transfer/import_file.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace keywell;
using namespace keywell::transfer;

namespace {

using Json = nlohmann::json;

using ImportExports = test::WrittenExports;

// Import gives each account a fresh id, so the id is dropped and everything else is compared
// against the manifest's account objects.
Json withoutId(const OtpAccount& account) {
    Json object = Json::parse(account.toJson().dump());
    object.erase("id");
    return object;
}

} // namespace

TEST_F(ImportExports, EveryFileGivesExactlyItsAccounts) {
    // At least twenty entries, so an empty or short manifest cannot pass the loop by having
    // nothing to check.
    ASSERT_GE(manifest->size(), 20u);
    for (const auto& [name, expected] : manifest->items()) {
        SCOPED_TRACE(name);
        const QByteArray bytes = bytesOf(name);
        const auto format = importFormatFromName(QString::fromStdString(expected["format"]));
        ASSERT_TRUE(format);

        // A forced file is one that detection must not recognise; it is then read with its format
        // named explicitly.
        const bool forced = expected["forced"].get<bool>();
        const auto detected = detectFormat(bytes);
        if (forced) {
            EXPECT_FALSE(detected);
        } else {
            ASSERT_TRUE(detected);
            EXPECT_EQ(detected->format, *format);
            EXPECT_EQ(detected->encrypted, expected["encrypted"].get<bool>());
        }

        std::optional<QString> password;
        if (expected["password"].is_string())
            password = QString::fromStdString(expected["password"]);
        const ImportResult result =
            readImport(bytes, password, forced ? format : std::optional<ImportFormat>());
        ASSERT_EQ(result.error, ImportError::None) << result.detail.toStdString();
        EXPECT_EQ(result.format, format);
        EXPECT_EQ(result.encrypted, expected["encrypted"].get<bool>());
        EXPECT_EQ(result.skipped, expected["skipped"].get<int>()) << result.detail.toStdString();
        Json got = Json::array();
        for (const OtpAccount& account : result.accounts) {
            EXPECT_FALSE(account.id.isEmpty());
            got.push_back(withoutId(account));
        }
        EXPECT_EQ(got, expected["accounts"]) << got.dump(1);

        // Forcing the format it is gives the same.
        EXPECT_EQ(readImport(bytes, password, format).accounts.size(), result.accounts.size());
    }
}

TEST_F(ImportExports, EncryptedFilesAskForThePasswordAndRefuseAWrongOne) {
    int encrypted = 0;
    for (const auto& [name, expected] : manifest->items()) {
        if (!expected["encrypted"].get<bool>())
            continue;
        ++encrypted;
        SCOPED_TRACE(name);
        const QByteArray bytes = bytesOf(name);
        const std::optional<ImportFormat> forced =
            expected["forced"].get<bool>()
                ? importFormatFromName(QString::fromStdString(expected["format"]))
                : std::nullopt;
        // Without a password an encrypted file must stop at PasswordNeeded and yield no accounts.
        const ImportResult none = readImport(bytes, std::nullopt, forced);
        EXPECT_EQ(none.error, ImportError::PasswordNeeded);
        EXPECT_TRUE(none.accounts.empty());
        const ImportResult wrong =
            readImport(bytes, QStringLiteral("correct horse battery"), forced);
        EXPECT_EQ(wrong.error, ImportError::WrongPassword) << wrong.detail.toStdString();
        EXPECT_TRUE(wrong.accounts.empty());
        EXPECT_EQ(importErrorText(wrong.error), QStringLiteral("Wrong password"));
    }
    // The manifest holds exactly six encrypted files, so a change in the fixture shows up here.
    EXPECT_EQ(encrypted, 6);
}

TEST_F(ImportExports, AFileCutShortImportsNothing) {
    for (const auto& [name, expected] : manifest->items()) {
        SCOPED_TRACE(name);
        const QByteArray bytes = bytesOf(name);
        std::optional<QString> password;
        if (expected["password"].is_string())
            password = QString::fromStdString(expected["password"]);
        // Half of a JSON document is no document; half of an encrypted file fails its tag.
        const auto format = importFormatFromName(QString::fromStdString(expected["format"]));
        // Keeps the first half of the bytes, with the manifest's password and, for forced files,
        // the forced format.
        const ImportResult result =
            readImport(bytes.left(bytes.size() / 2), password,
                       expected["forced"].get<bool>() ? format : std::optional<ImportFormat>());
        // For these text formats only fewer accounts than the full file are required, not an
        // error.
        if (*format == ImportFormat::OtpauthList || *format == ImportFormat::EnteAuth ||
            (*format == ImportFormat::Bitwarden && name.ends_with(".csv"))) {
            // A text list cut in the middle keeps its whole lines before the cut, as a
            // truncated migration payload keeps its whole accounts; the cut line is left out.
            EXPECT_LT(result.accounts.size(), expected["accounts"].size());
            continue;
        }
        EXPECT_NE(result.error, ImportError::None);
        EXPECT_TRUE(result.accounts.empty());
    }
}
