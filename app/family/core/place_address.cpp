/*
 * Decides which addresses a placement may use. Web addresses pass over https, or over plain http
 * only to a loopback host. The link check adds "tel:" and "mailto:" on top of that web rule, and
 * mailAllowed narrows "mailto:" to one address.
 */
#include "family/core/place_address.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace keywell {

namespace {

// Only the literal name "localhost" or a loopback IP literal counts. Any other host name is never
// resolved, so it fails even if it names this machine.
bool loopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool mailAllowed(const QUrl& url) {
    // One plain address: no list, no second "@", nothing a mail client reads as a header.
    static const QRegularExpression address(
        QStringLiteral(R"(^[^@\s,;:<>()\[\]"\\]+@[^@\s,;:<>()\[\]"\\?]+$)"));
    // The decoded path is matched, so a percent-encoded comma or second "@" is caught as well.
    if (!address.match(url.path(QUrl::FullyDecoded)).hasMatch() || url.hasFragment())
        return false;
    if (!url.hasQuery())
        return true;
    // Exactly one item, named subject in any case: "?subject=Hi" passes; "?subject=Hi&body=x" has
    // two items and fails.
    const QList<std::pair<QString, QString>> items = QUrlQuery(url).queryItems();
    return items.size() == 1 &&
           items.front().first.compare(QLatin1String("subject"), Qt::CaseInsensitive) == 0;
}

} // namespace

bool olvaWebAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && loopbackHost(url.host()));
}

bool olvaPlaceLinkAllowed(const QUrl& url) {
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("mailto"))
        return mailAllowed(url);
    if (scheme == QLatin1String("tel"))
        return !url.path().isEmpty();
    return olvaWebAddressAllowed(url);
}

} // namespace keywell
