/*
 * Tests the password-protected backup file from end to end. Export writes a JSON envelope holding
 * the key-derivation settings, a nonce, the ciphertext and a tag. Restore parses that envelope,
 * checks its bounds, derives the key and opens the accounts. The fixture makes one export under a
 * fixed clock in SetUpTestSuite, and its tests parse copies of it, change one member and feed the
 * text back to restore. sealedFile builds small files directly with deriveKey and aesGcmSeal, so
 * the content tests need no export. Failures are told apart by BackupError message (wrongPassword
 * or notABackup) or by any other exception.
 */
#include "crypto/aes_gcm.h"
#include "crypto/base64.h"
#include "engine/clock.h"
#include "store/backup.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/hostile_json.h"
#include "support/memory_secure_box.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace keywell {
namespace {

using test::await;
using Json = nlohmann::ordered_json;

// Shared by every export, every restore and sealedFile; a restore with any other text is expected
// to fail as wrongPassword.
const QString password = QStringLiteral("correct horse");

OtpAccount account(const QString& id, const QString& issuer, const QString& secret) {
    OtpAccount a;
    a.id = id;
    a.issuer = issuer;
    a.label = QStringLiteral("me@example.com");
    a.secret = secret;
    return a;
}

// Built once and compared with restored lists, so order and every field must survive the round
// trip. The third account carries a non-ASCII issuer, hotp type, counter 42 and 8 digits, where
// the others keep the defaults.
const QList<OtpAccount>& threeAccounts() {
    static const QList<OtpAccount> accounts = [] {
        OtpAccount hotp = account("c", QStringLiteral("Zürich Bank"), "GEZDGNBVGY3TQOJQ");
        hotp.type = QStringLiteral("hotp");
        hotp.counter = 42;
        hotp.digits = 8;
        return QList<OtpAccount>{account("a", "Alpha", "JBFHX9CSUMMI2IFV"),
                                 account("b", "Beta", "KRSXG5CTMVRXEZLU"), hotp};
    }();
    return accounts;
}

Json parse(const QString& text) {
    return Json::parse(text.toStdString());
}
// An indent of one space matches the exported layout, and nlohmann's dump adds no trailing
// newline, so an altered file has the export's shape.
QString dump(const Json& file) {
    return QString::fromStdString(file.dump(1));
}

// The file restores to the given error text (or to a non-backup error when text is empty).
void expectRestoreFails(const QString& file, const QString& text) {
    try {
        await(Backup::restore(file, password));
        ADD_FAILURE() << "restore succeeded";
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), text);
    } catch (const std::exception& error) {
        EXPECT_TRUE(text.isEmpty()) << "not a BackupError: " << error.what();
    }
}

// One export shared by the tests that only read or alter it (each export costs a derivation).
class BackupTest : public ::testing::Test {
protected:
    // The ManualClock is a local, so it is uninstalled before it goes out of scope. Only the
    // export sees it, which fixes the created member checked below.
    static void SetUpTestSuite() {
        ManualClock clock(1'700'000'000'123);
        Clock::setCurrent(&clock);
        exported = new QString(await(Backup::exportBackup(threeAccounts(), password)));
        Clock::setCurrent(nullptr);
    }
    static void TearDownTestSuite() { delete exported; }
    // Owned here and deleted in TearDownTestSuite; tests never modify it, they parse copies.
    static QString* exported;
};
QString* BackupTest::exported = nullptr;

TEST_F(BackupTest, FileHasTheEnvelopeInOrderWithOneSpaceIndentAndNoTrailingNewline) {
    const Json file = parse(*exported);
    std::vector<std::string> keys;
    // ordered_json keeps members in file order, so this list shows the order the export wrote.
    for (const auto& [key, value] : file.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "v", "count", "created", "kdf", "cipher",
                                              "nonce", "data", "mac"}));
    EXPECT_EQ(file["format"], "olva-authenticator-backup");
    EXPECT_EQ(file["v"], 1);
    EXPECT_EQ(file["count"], 3);
    // The clock's 1'700'000'000'123 ms come out as UTC ISO text that keeps the 123 milliseconds.
    EXPECT_EQ(file["created"], "2023-11-14T22:13:20.123Z");
    // The salt is random, so it is spliced into the expected compact text; the other kdf members
    // and their order are fixed.
    EXPECT_EQ(file["kdf"].dump(), R"({"name":"argon2id","m":19456,"t":2,"p":1,"salt":")" +
                                      file["kdf"]["salt"].get<std::string>() + "\"}");
    EXPECT_EQ(crypto::base64Decode(QString::fromStdString(file["kdf"]["salt"]))->size(), 16);
    EXPECT_EQ(file["cipher"], "aes-256-gcm");
    EXPECT_EQ(crypto::base64Decode(QString::fromStdString(file["nonce"]))->size(), 12);
    EXPECT_EQ(crypto::base64Decode(QString::fromStdString(file["mac"]))->size(), 16);
    EXPECT_TRUE(
        exported->startsWith(QStringLiteral("{\n \"format\": \"olva-authenticator-backup\",\n")));
    EXPECT_TRUE(exported->contains(QStringLiteral("\n \"kdf\": {\n  \"name\": \"argon2id\",\n")));
    EXPECT_TRUE(exported->endsWith(QStringLiteral("\"\n}")));
    // The first account's secret must not appear as plain text anywhere in the file.
    EXPECT_FALSE(exported->contains(QStringLiteral("JBFHX9CSUMMI2IFV")));
}

TEST_F(BackupTest, RestoreGivesTheAccountsInOrder) {
    EXPECT_EQ(await(Backup::restore(*exported, password)), threeAccounts());
    // Lanes are not read: a file claiming four still opens.
    Json file = parse(*exported);
    file["kdf"]["p"] = 4;
    EXPECT_EQ(await(Backup::restore(dump(file), password)), threeAccounts());
}

TEST_F(BackupTest, WrongPasswordOrAnyChangeFailsTheTag) {
    try {
        // Only the case of the last letter differs from the password.
        await(Backup::restore(*exported, QStringLiteral("correct horsE")));
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), BackupError::wrongPassword);
    }

    const auto changedFirstCharacter = [](Json file, const char* member, bool inKdf) {
        Json& holder = inKdf ? file["kdf"] : file;
        std::string text = holder[member];
        // 'A' and 'B' are indexes 0 and 1, so this swap always changes the top bits of the first
        // decoded byte.
        text[0] = text[0] == 'A' ? 'B' : 'A'; // the first Base64 character is all payload
        holder[member] = text;
        return dump(file);
    };
    // The last character before the padding, moved on by one in the alphabet: for "mac" and
    // "salt" (and "data" when it ends in padding) that changes only bits the bytes do not use.
    const auto changedLastCharacter = [](Json file, const char* member, bool inKdf) {
        static const std::string alphabet =
            "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        Json& holder = inKdf ? file["kdf"] : file;
        std::string text = holder[member];
        // Example: a 16-byte tag is 24 characters ending in "==". The last of its 22 data
        // characters carries 2 used bits and 4 zero bits, so adding one to its index sets only an
        // unused low bit without a carry. The test still demands wrongPassword, so decoding cannot
        // quietly accept such text.
        const size_t last = text.find_last_not_of('=');
        text[last] = alphabet[(alphabet.find(text[last]) + 1) % 64];
        holder[member] = text;
        return dump(file);
    };
    struct Case {
        const char* what;
        QString file;
    };
    // Raising m or t changes the derived key, so the tag check fails even though every base64
    // member is untouched.
    Json moreMemory = parse(*exported);
    moreMemory["kdf"]["m"] = 19457;
    Json morePasses = parse(*exported);
    morePasses["kdf"]["t"] = 3;
    const Case cases[] = {
        {"data", changedFirstCharacter(parse(*exported), "data", false)},
        {"nonce", changedFirstCharacter(parse(*exported), "nonce", false)},
        {"mac", changedFirstCharacter(parse(*exported), "mac", false)},
        {"salt", changedFirstCharacter(parse(*exported), "salt", true)},
        {"last of data", changedLastCharacter(parse(*exported), "data", false)},
        {"last of mac", changedLastCharacter(parse(*exported), "mac", false)},
        {"last of salt", changedLastCharacter(parse(*exported), "salt", true)},
        {"m", dump(moreMemory)},
        {"t", dump(morePasses)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRestoreFails(c.file, BackupError::wrongPassword);
    }
}

TEST_F(BackupTest, NotABackupAndMalformedContent) {
    const auto with = [](const std::function<void(Json&)>& change) {
        Json file = parse(*exported);
        change(file);
        return dump(file);
    };
    struct Case {
        const char* what;
        QString file;
        QString error; // empty: another error than BackupError
    };
    // Format and range checks on m and t report notABackup. Missing members, wrong member types,
    // bad base64 and a short nonce must fail with some other exception.
    const Case cases[] = {
        {"not json", "hello", BackupError::notABackup},
        {"array", "[1,2]", BackupError::notABackup},
        {"other format", with([](Json& f) { f["format"] = "olva-authenticator-backup2"; }),
         BackupError::notABackup},
        {"format not text", with([](Json& f) { f["format"] = 1; }), BackupError::notABackup},
        {"m too small", with([](Json& f) { f["kdf"]["m"] = 7; }), BackupError::notABackup},
        {"m too large", with([](Json& f) { f["kdf"]["m"] = 262145; }), BackupError::notABackup},
        {"m huge", with([](Json& f) { f["kdf"]["m"] = 1e300; }), BackupError::notABackup},
        {"m negative", with([](Json& f) { f["kdf"]["m"] = -19456; }), BackupError::notABackup},
        {"t zero", with([](Json& f) { f["kdf"]["t"] = 0.9; }), BackupError::notABackup},
        {"t too large", with([](Json& f) { f["kdf"]["t"] = 11; }), BackupError::notABackup},
        {"no kdf", with([](Json& f) { f.erase("kdf"); }), {}},
        {"kdf not object", with([](Json& f) { f["kdf"] = "argon2id"; }), {}},
        {"m text", with([](Json& f) { f["kdf"]["m"] = "19456"; }), {}},
        {"bad base64", with([](Json& f) { f["data"] = "!!!!"; }), {}},
        {"short nonce", with([](Json& f) { f["nonce"] = "AAAA"; }), {}},
        {"no mac", with([](Json& f) { f.erase("mac"); }), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectRestoreFails(c.file, c.error);
    }
}

// A file sealed by the test itself, with cheap parameters inside the accepted bounds.
QString sealedFile(const std::string& plaintext) {
    // Fixed bytes give the same key and ciphertext on every call; the sizes match the 16-byte salt
    // and 12-byte nonce an export writes.
    const QByteArray salt(16, 's');
    const QByteArray nonce(12, 'n');
    const QByteArray key = await(Backup::deriveKey(password, salt, 8, 1));
    const auto sealed = crypto::aesGcmSeal(key, nonce, QByteArray::fromStdString(plaintext));
    Json file;
    file["format"] = "olva-authenticator-backup";
    // The key was derived with m 8, yet the file says 8.7 and still opens, so a fractional m is
    // cut down to 8. The same rule makes t 0.9 count as zero. The file has no v, count, created,
    // cipher, name or p, so restore does not require them.
    file["kdf"] = {{"m", 8.7}, {"t", 1}, {"salt", crypto::base64Encode(salt).toStdString()}};
    file["nonce"] = crypto::base64Encode(nonce).toStdString();
    file["data"] = crypto::base64Encode(sealed.ciphertext).toStdString();
    file["mac"] = crypto::base64Encode(sealed.tag).toStdString();
    return dump(file);
}

TEST(BackupContent, RestoreSkipsNonObjectsAndRejectsUnexpectedPlaintext) {
    // Entries 7 and "s" are skipped, and {"id":"y"} is kept with no secret. The secret "jbsw y3dp"
    // comes back with its space removed and upper-cased.
    const auto accounts = await(Backup::restore(
        sealedFile(R"({"accounts":[{"id":"x","secret":"jbsw y3dp"},7,"s",{"id":"y"}]})"),
        password));
    ASSERT_EQ(accounts.size(), 2);
    EXPECT_EQ(accounts[0].secret, QStringLiteral("JBSWY3DP"));
    EXPECT_EQ(accounts[1].id, QStringLiteral("y"));

    for (const char* plaintext :
         {"not json", R"({"accounts":{}})", R"([])", R"({"accounts":[{"digits":"6"}]})"}) {
        SCOPED_TRACE(plaintext);
        expectRestoreFails(sealedFile(plaintext), {});
    }
}

// Sealed outside this code base: key from the argon2 command-line tool (-id -t 1 -k 8 -p 1 -l 32),
// AES-256-GCM from Python's cryptography package.
TEST(BackupContent, OpensAFileSealedByOtherTools) {
    const QString file = QStringLiteral(R"({
 "format": "olva-authenticator-backup",
 "kdf": {"name": "argon2id", "m": 8, "t": 1, "p": 1, "salt": "c2FsdHNhbHRzYWx0c2FsdA=="},
 "nonce": "bm5ubm5ubm5ubm5u",
 "data": "ZV/S2wFqO6mY8jKYO/Sudz8wHXGslpa3PwgktTXgX+nl1euuAqqJXK3+pUtAk2Zbjm0kbI2EoT9fcvDwQyb8YqMzU/oM+FD44inZ5+bWhwFbTIqgww9u181KcbgwLJklZqb2nCvegsvFqaRZtBcjSjwNIVK4EoaE86TUS9XPbFxH7Ne055t6bsS8X4Z9/5yh4x2NkwCZ5GM2",
 "mac": "aOnNVmuD5EFVvb39khVlVA=="
})");
    // The file uses its own password, and it carries only the members sealedFile writes plus name
    // and p.
    const auto accounts = await(Backup::restore(file, QStringLiteral("fuzz password")));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts[0].issuer, QStringLiteral("Acme"));
    EXPECT_EQ(accounts[0].secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
}

TEST(BackupExport, PasswordLengthCountsUtf16Units) {
    try {
        // Seven characters are one short of the minimum.
        await(Backup::exportBackup(threeAccounts(), QStringLiteral("1234567")));
        ADD_FAILURE();
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Use a password of at least 8 characters."));
    }
    // Four emoji are eight UTF-16 units.
    const QString emoji = QStringLiteral("😀😀😀😀");
    // Each emoji is a surrogate pair, so four make eight UTF-16 units and pass. An empty list
    // exports with count 0 and restores as an empty list.
    const QString file = await(Backup::exportBackup({}, emoji));
    EXPECT_EQ(parse(file)["count"], 0);
    EXPECT_TRUE(await(Backup::restore(file, emoji)).isEmpty());
}

TEST_F(BackupTest, TwoExportsOfTheSameAccountsDifferInEveryRandomPart) {
    const Json first = parse(*exported);
    // This export runs without the manual clock. New random salt and nonce make the data and the
    // tag differ as well.
    const Json second = parse(await(Backup::exportBackup(threeAccounts(), password)));
    EXPECT_NE(first["kdf"]["salt"], second["kdf"]["salt"]);
    EXPECT_NE(first["nonce"], second["nonce"]);
    EXPECT_NE(first["data"], second["data"]);
    EXPECT_NE(first["mac"], second["mac"]);
}

TEST_F(BackupTest, RestoringTheSameFileTwiceAddsNothingTheSecondTime) {
    const test::ScopedMemorySecureBox box;
    Vault vault;
    const auto restored = await(Backup::restore(*exported, password));
    // The first number counts accounts added and the second those already present, so the second
    // call adds none of the three.
    EXPECT_EQ(await(vault.addAll(restored)), (std::pair{3, 0}));
    EXPECT_EQ(await(vault.addAll(restored)), (std::pair{0, 3}));
    EXPECT_EQ(vault.accounts(), threeAccounts());
}

// Files that once crashed or stalled the reader before any password was asked for: each is
// simply not a backup.
TEST(BackupHostileFiles, DeepWideAndOversizedFilesAreNotBackups) {
    // Each hostile document is tried alone and again as the value of "x" inside an object with the
    // right format, so rejection cannot rest on the format check alone.
    QList<test::HostileDocument> documents = test::hostileDocuments();
    for (const auto& document : test::hostileDocuments())
        documents.append(
            {document.name, R"({"format":"olva-authenticator-backup","x":)" + document.text + "}"});
    for (const auto& document : documents) {
        SCOPED_TRACE(document.name);
        try {
            await(Backup::restoreFile(document.text, password));
            ADD_FAILURE() << "restore succeeded";
        } catch (const BackupError& error) {
            EXPECT_EQ(error.message(), BackupError::notABackup);
        }
    }
    // Above the size bound the content is not even looked at.
    QByteArray huge = sealedFile(R"({"accounts":[]})").toUtf8();
    // Spaces are JSON whitespace, so padding to maxFileBytes + 1 leaves the content valid; only
    // the size can reject it.
    huge.append(QByteArray(Backup::maxFileBytes + 1 - huge.size(), ' '));
    try {
        await(Backup::restoreFile(huge, password));
        ADD_FAILURE() << "an oversized file opened";
    } catch (const BackupError& error) {
        EXPECT_EQ(error.message(), BackupError::notABackup);
    }
    huge.chop(1); // at the bound it is read as any other file
    // At exactly maxFileBytes the same sealed file opens as an empty list.
    EXPECT_TRUE(await(Backup::restoreFile(huge, password)).isEmpty());
}

// Only the password's holder can seal a plaintext; one nested past the depth limit is malformed
// content (shown as "not a backup"), and one within it opens with the value's text form.
TEST(BackupHostileFiles, ASealedIssuerNestedPastTheLimitIsMalformedAndOneWithinItOpens) {
    const auto sealedWithIssuer = [](int depth) {
        return sealedFile(R"({"accounts":[{"id":"a","issuer":)" + std::string(depth, '[') +
                          std::string(depth, ']') + R"(,"secret":"JBSWY3DPEHPK3PXP"}]})");
    };
    // An issuer nested 100000 deep fails with a non-BackupError exception.
    expectRestoreFails(sealedWithIssuer(100'000), {});
    const auto accounts = await(Backup::restore(sealedWithIssuer(100), password));
    ASSERT_EQ(accounts.size(), 1);
    // Nested 100 deep, the issuer becomes the array's compact text: 100 '[' then 100 ']', 200
    // characters.
    EXPECT_EQ(accounts[0].issuer, QString(100, '[') + QString(100, ']'));
}

} // namespace
} // namespace keywell
