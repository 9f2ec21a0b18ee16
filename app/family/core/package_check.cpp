/*
 * Checks downloaded release packages against a build-time Ed25519 public key and their SHA-256.
 * The trusted key lives in one process-wide value, filled once from the build definition and
 * replaceable through olvaSetReleasePublicKey. olvaPackageVerified decodes the offer's signature
 * and verifies it over olvaReleaseMessage, then hashes the file.
 */
#include "family/core/package_check.h"

#include "crypto/base64.h"
#include "crypto/ed25519.h"

#include <QCryptographicHash>
#include <QFile>

#ifndef KEYWELL_RELEASE_PUBLIC_KEY
#error "KEYWELL_RELEASE_PUBLIC_KEY must be defined by the build"
#endif

namespace keywell {

QByteArray olvaReleaseMessage(qint64 build, const QString& sha256) {
    // Build 42 with digest d gives "authenticator|42|d"; the digest is used as given, so its
    // letter case is part of what is signed.
    return QByteArrayLiteral("authenticator|") + QByteArray::number(build) + '|' + sha256.toUtf8();
}

namespace {

QByteArray& trustedKey() {
    // A value that is not the Base64 of a whole key trusts nothing, rather than some bytes.
    static QByteArray key = [] {
        const QByteArray decoded =
            crypto::base64Decode(QStringLiteral(KEYWELL_RELEASE_PUBLIC_KEY)).value_or(QByteArray());
        return decoded.size() == 32 ? decoded : QByteArray();
    }();
    return key;
}

} // namespace

QByteArray olvaReleasePublicKey() {
    return trustedKey();
}

bool olvaTrustsReleaseKey() {
    return trustedKey().size() == 32;
}

void olvaSetReleasePublicKey(const QByteArray& key) {
    trustedKey() = key.size() == 32 ? key : QByteArray();
}

std::optional<QString> olvaFileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the whole file through the device and returns false on a read error.
    if (!hash.addData(&file))
        return std::nullopt;
    return QString::fromLatin1(hash.result().toHex());
}

bool olvaPackageVerified(const QString& path, const OlvaPackageOffer& offer,
                         const QByteArray& publicKey) {
    const std::optional<QByteArray> signature = crypto::base64Decode(offer.sig);
    if (!signature || publicKey.size() != 32)
        return false;
    // The signature is checked first: it is cheap, and a wrong one spares reading the package.
    if (!crypto::ed25519Verify(publicKey, olvaReleaseMessage(offer.build, offer.sha256),
                               *signature))
        return false;
    const std::optional<QString> digest = olvaFileSha256(path);
    return digest && *digest == offer.sha256;
}

} // namespace keywell
