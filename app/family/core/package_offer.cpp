/*
 * Reads a registry offer map (JSON) into a package offer for this device, and judges package URLs.
 * olvaPackageOffer first requires a build above the running one, then hands the map to the desktop
 * or Android reader. The desktop reader also requires an allowed download URL, a plain file name,
 * a lower-case hex digest and a signature. Missing or mistyped JSON members read as empty text or
 * 0 through member, text and wholeNumber rather than failing.
 */
#include "family/core/package_offer.h"

#include "engine/loopback_host.h"

#include <QRegularExpression>
#include <QUrl>
#include <cmath>

namespace keywell {

namespace {

using Json = nlohmann::ordered_json;

// A number made a whole number (a fraction dropped); anything else, or nothing, counts as 0.
qint64 wholeNumber(const Json* value) {
    if (value == nullptr || !value->is_number())
        return 0;
    if (value->is_number_float()) {
        const double number = value->get<double>();
        // Floats are truncated toward zero (3.9 gives 3, -2.5 gives -2); values beyond ±9e18 give
        // 0, so the cast stays within qint64.
        if (!std::isfinite(number) || std::fabs(number) > 9.0e18)
            return 0;
        return static_cast<qint64>(number);
    }
    if (value->is_number_unsigned()) {
        const auto number = value->get<std::uint64_t>();
        // An unsigned value above INT64_MAX reads as 0 rather than wrapping to a negative number.
        return number > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<qint64>(number);
    }
    return value->get<qint64>();
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto found = object.find(key);
    // The pointer refers into object and stays usable only while object lives.
    return found == object.end() ? nullptr : &*found;
}

QString text(const Json* value) {
    return value != nullptr && value->is_string()
               ? QString::fromStdString(value->get<std::string>())
               : QString();
}

bool lowerHexSha256(const QString& value) {
    static const QRegularExpression form(QStringLiteral("^[0-9a-f]{64}$"));
    return form.match(value).hasMatch();
}

std::optional<OlvaPackageOffer> desktopOffer(const Json& map, qint64 build) {
    OlvaPackageOffer offer;
    offer.build = build;
    offer.url = text(member(map, "zip"));
    if (offer.url.isEmpty())
        return std::nullopt;
    // Safety: the package is fetched only over https (plain http to this machine for tests and
    // the reference service), lands under a plain file name, and carries its integrity check.
    if (!olvaDownloadAllowed(offer.url) || !olvaPackageName(offer.url))
        return std::nullopt;
    // A negative stated size becomes 0, the same as an unstated one.
    offer.size = std::max<qint64>(0, wholeNumber(member(map, "size")));
    offer.sha256 = text(member(map, "sha256"));
    offer.sig = text(member(map, "sig"));
    if (!lowerHexSha256(offer.sha256) || offer.sig.isEmpty())
        return std::nullopt;
    return offer;
}

std::optional<OlvaPackageOffer> androidOffer(const Json& map, qint64 build,
                                             const QStringList& deviceAbis, bool install) {
    QStringList candidates = deviceAbis;
    // The fallbacks come after the device's own list; with a non-empty list they are never
    // reached, because the loop stops after the first candidate.
    candidates << QStringLiteral("arm64-v8a") << QStringLiteral("armeabi-v7a");
    const Json* packages = member(map, "apk");
    const Json* sizes = member(map, "size");
    for (const QString& abi : candidates) {
        const std::string key = abi.toStdString();
        const QString url = packages != nullptr ? text(member(*packages, key.c_str())) : QString();
        if (!url.isEmpty()) {
            OlvaPackageOffer offer;
            offer.build = build;
            offer.url = url;
            offer.size = sizes != nullptr
                             ? std::max<qint64>(0, wholeNumber(member(*sizes, key.c_str())))
                             : 0;
            offer.install = install;
            return offer;
        }
        // Only the device's own first ABI is tried when the device names any.
        if (!deviceAbis.isEmpty())
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace

QString olvaDesktopOfferKey() {
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

std::optional<OlvaPackageOffer> olvaPackageOffer(const Json* map, qint64 runningBuild,
                                                 const QStringList& deviceAbis, bool android,
                                                 bool install) {
    if (map == nullptr || !map->is_object())
        return std::nullopt;
    const qint64 build = wholeNumber(member(*map, "build"));
    // A map without a build reads as 0, so it makes no offer to any running build of 0 or more.
    if (runningBuild >= build)
        return std::nullopt;
    return android ? androidOffer(*map, build, deviceAbis, install) : desktopOffer(*map, build);
}

std::optional<QString> olvaPackageName(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return std::nullopt;
    // The last segment as sent, then decoded: an encoded "/" or "\\" stays inside the name
    // and makes it unusable.
    const QString path = parsed.path(QUrl::FullyEncoded);
    const QString name =
        QUrl::fromPercentEncoding(path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toLatin1());
    static const QRegularExpression plain(
        QStringLiteral("^[A-Za-z0-9_+\\-][A-Za-z0-9._+\\-]{0,127}$"));
    if (!plain.match(name).hasMatch())
        return std::nullopt;
    return name;
}

bool olvaDownloadAllowed(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = parsed.host().toLower();
    // Only plain http reaches this check; the host is lower-cased first, so "LOCALHOST" passes
    // too.
    return host == QLatin1String("localhost") || isLoopbackHost(host);
}

} // namespace keywell
