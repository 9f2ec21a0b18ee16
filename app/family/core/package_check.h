#pragma once

#include "family/core/package_offer.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace keywell {

// The text the release key signs for a package: "authenticator|" + build + "|" + sha256.
QByteArray olvaReleaseMessage(qint64 build, const QString& sha256);

// The release public key this build trusts (raw 32 bytes), set when the program is built
// (KEYWELL_RELEASE_PUBLIC_KEY); empty when the build trusts no key, as a build configured
// without one does: it then never applies an update.
QByteArray olvaReleasePublicKey();
// Whether any release key is trusted, so that an update could ever be applied.
bool olvaTrustsReleaseKey();
// Replaces the trusted key for the rest of the process: tests trust the key they sign with.
// An empty key trusts none.
void olvaSetReleasePublicKey(const QByteArray& key);

// Lower-case hex SHA-256 of a file's bytes, or none when it cannot be read.
std::optional<QString> olvaFileSha256(const QString& path);

// True only when the file's SHA-256 is the offer's "sha256" and the offer's "sig" is the
// release key's signature over that digest and the offer's build; never without a key.
bool olvaPackageVerified(const QString& path, const OlvaPackageOffer& offer,
                         const QByteArray& publicKey = olvaReleasePublicKey());

} // namespace keywell
