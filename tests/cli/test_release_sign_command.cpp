/*
 * Tests `release-sign`, which signs an archive with an Ed25519 key read from a PEM file. It prints
 * a JSON offer with the keys build, zip, size, sha256 and sig. The first test passes that offer to
 * olvaPackageOffer and olvaPackageVerified, using the public key derived from the same PEM, and
 * shows that appending one byte to the archive makes verification fail. The second test lists
 * inputs refused with exit 2 for bad arguments and exit 1 for an unreadable key or archive.
 */
#include "crypto/ed25519.h"
#include "crypto/ed25519_pem.h"
#include "family/core/build_number.h"
#include "family/core/package_check.h"
#include "family/core/package_offer.h"
#include "run_cli.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::runCli;

TEST(ReleaseSignCommand, PrintsAnOfferThatTheAppAcceptsForThatArchiveOnly) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("authenticator-491543.zip");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK package bytes");
    file.close();
    const QString url = "https://example.com/r/authenticator-491543.zip";
    const auto result = runCli({"release-sign", "--key", KEYWELL_DEV_RELEASE_KEY, "--build",
                                "491543", "--url", url, archive});
    ASSERT_EQ(result.exitCode, 0) << result.err.toStdString();
    const auto map = nlohmann::ordered_json::parse(result.out.toStdString());
    std::vector<std::string> keys;
    for (const auto& [key, value] : map.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"build", "zip", "size", "sha256", "sig"}));
    // "PK package bytes" is 16 bytes, so size must be 16.
    EXPECT_EQ(map["size"], 16);
    const auto offer = olvaPackageOffer(&map, olvaBuild, {}, false);
    ASSERT_TRUE(offer);
    EXPECT_EQ(offer->url, url);
    // The key the app is built with for this test: the development key, given explicitly.
    QFile pem(KEYWELL_DEV_RELEASE_KEY);
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    // If the PEM yields no seed, an empty seed is passed on, and the verifying assertions below
    // then decide the outcome.
    const QByteArray key =
        crypto::ed25519FromSeed(crypto::ed25519SeedFromPem(pem.readAll()).value_or(QByteArray()))
            .publicKey;
    EXPECT_TRUE(olvaPackageVerified(archive, *offer, key));
    // Appending "!" makes the archive 17 bytes, and the same offer must then be rejected.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("!");
    file.close();
    EXPECT_FALSE(olvaPackageVerified(archive, *offer, key));
}

TEST(ReleaseSignCommand, RefusesWhatItCannotSignSafely) {
    QTemporaryDir dir;
    const QString archive = dir.filePath("a.zip");
    QFile file(archive);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    // The archive itself is passed as the key file, giving a file that exists but is not a key.
    const QString notAKey = archive;
    const struct {
        const char* name;
        QStringList arguments;
        int exitCode;
    } cases[] = {
        {"no key", {"--build", "2", "--url", "https://h/a.zip", archive}, 2},
        {"build not a number",
         {"--key", KEYWELL_DEV_RELEASE_KEY, "--build", "x", "--url", "https://h/a.zip", archive},
         2},
        {"plain http elsewhere",
         {"--key", KEYWELL_DEV_RELEASE_KEY, "--build", "2", "--url", "http://h/a.zip", archive},
         2},
        {"no file name",
         {"--key", KEYWELL_DEV_RELEASE_KEY, "--build", "2", "--url", "https://h/", archive},
         2},
        {"not a key", {"--key", notAKey, "--build", "2", "--url", "https://h/a.zip", archive}, 1},
        {"no archive",
         {"--key", KEYWELL_DEV_RELEASE_KEY, "--build", "2", "--url", "https://h/a.zip",
          dir.filePath("missing.zip")},
         1},
    };
    for (const auto& c : cases) {
        const auto result = runCli(QStringList{"release-sign"} + c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode) << c.name;
        EXPECT_TRUE(result.out.isEmpty()) << c.name;
    }
}

} // namespace
} // namespace keywell
