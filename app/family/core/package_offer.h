#pragma once

#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

// What an offer map of the registry ("windows", "linux" or "android" of an app) promises: a
// package of a newer build, where to fetch it and, for the desktop, how to check it.
struct OlvaPackageOffer {
    qint64 build = 0;
    qint64 size = 0; // bytes as the registry states them; 0 when not stated
    QString url;
    bool install = false;
    // Desktop packages only: lower-case hex SHA-256 of the archive, and the Base64 Ed25519
    // signature of the release key over olvaReleaseMessage(build, sha256).
    QString sha256;
    QString sig;

    bool operator==(const OlvaPackageOffer&) const = default;
};

// The key of this desktop's offer map: "windows" on Windows, "linux" elsewhere.
QString olvaDesktopOfferKey();

// The offer a map makes to a device running runningBuild, or none. A desktop map needs a newer
// "build", a "zip" URL (https, or plain http to this machine) whose last segment is a plain file
// name, and both "sha256" and "sig". An Android map picks the package of the device's first ABI,
// or with no ABI list the first of "arm64-v8a", "armeabi-v7a" that it has.
std::optional<OlvaPackageOffer> olvaPackageOffer(const nlohmann::ordered_json* map,
                                                 qint64 runningBuild, const QStringList& deviceAbis,
                                                 bool android, bool install = false);

// The last path segment of a package URL when it is a plain file name (letters, digits, ".",
// "_", "-", "+", not starting with "."), else none.
std::optional<QString> olvaPackageName(const QString& url);
// True for https, and for plain http to a loopback address.
bool olvaDownloadAllowed(const QString& url);

} // namespace keywell
