// The package check as a build configured without options has it: it trusts no release key, so
// a package signed with the development key (whose private half is in the repository) is never
// applied.
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "crypto/ed25519_pem.h"
#include "family/core/package_check.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(OlvaDefaultReleaseKey, ABuildConfiguredWithoutAKeyRefusesPackagesOfTheDevelopmentKey) {
    QFile pem(QStringLiteral(KEYWELL_DEV_RELEASE_KEY));
    ASSERT_TRUE(pem.open(QIODevice::ReadOnly));
    const QByteArray seed = crypto::ed25519SeedFromPem(pem.readAll()).value_or(QByteArray());
    ASSERT_EQ(seed.size(), 32);
    QTemporaryDir dir;
    const QString package = dir.filePath("authenticator-491600.zip");
    QFile file(package);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("PK signed package bytes");
    file.close();
    OlvaPackageOffer offer;
    offer.build = 491600;
    offer.url = QStringLiteral("https://h/authenticator-491600.zip");
    offer.size = file.size();
    offer.sha256 = olvaFileSha256(package).value_or(QString());
    offer.sig = crypto::base64Encode(
        crypto::ed25519Sign(seed, olvaReleaseMessage(offer.build, offer.sha256)));

    EXPECT_FALSE(olvaTrustsReleaseKey());
    EXPECT_TRUE(olvaReleasePublicKey().isEmpty());
    EXPECT_FALSE(olvaPackageVerified(package, offer));
    // The check itself holds: with the development key given explicitly, as tests do, it passes.
    EXPECT_TRUE(olvaPackageVerified(package, offer, crypto::ed25519FromSeed(seed).publicKey));
    // A key that is not a whole key is no key.
    olvaSetReleasePublicKey(QByteArray(31, 'k'));
    EXPECT_FALSE(olvaTrustsReleaseKey());
}

} // namespace
} // namespace keywell
