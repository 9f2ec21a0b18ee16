/*
 * Turns the text of a pairing QR code into a server and token, accepting a web link whose path
 * ends in /authn/pair or the app's own scheme whose path ends in pair; either form needs a
 * non-empty t, and any server taken from the link itself must pass the https-or-loopback-http
 * check.
 */
#include "store/pair_link.h"

#include "platform/maker_web_service.h"

#include <QHostAddress>
#include <QUrl>
#include <QUrlQuery>

namespace keywell {

namespace {

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Other host names are not resolved, so only literal loopback addresses and localhost count.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// Only servers that cannot be impersonated on the way: https anywhere, http on this machine.
bool isTrustedServer(const QUrl& url) {
    if (url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    return url.scheme() == QLatin1String("http") && isLoopbackHost(url.host());
}

} // namespace

std::optional<PairLink> parsePairLink(const QString& text) {
    // StrictMode refuses malformed text rather than correcting it.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    const QUrlQuery query(url);
    const QString token = query.queryItemValue(QStringLiteral("t"), QUrl::FullyDecoded);
    if (token.isEmpty())
        return std::nullopt;

    const QString scheme = url.scheme();
    const QString path = url.path();
    if ((scheme == QLatin1String("https") || scheme == QLatin1String("http")) &&
        path.endsWith(QLatin1String("/authn/pair"))) {
        if (!isTrustedServer(url))
            return std::nullopt;
        QString host = url.host(QUrl::FullyEncoded);
        if (host.contains(QLatin1Char(':')))
            host = QLatin1Char('[') + host + QLatin1Char(']'); // an IPv6 address
        QString server = scheme + QStringLiteral("://") + host;
        if (url.port() != -1)
            server += QLatin1Char(':') + QString::number(url.port());
        return PairLink{server, token};
    }
    if (scheme == QLatin1String("olvaauthenticator") && path.endsWith(QLatin1String("pair"))) {
        if (!query.hasQueryItem(QStringLiteral("s")))
            return PairLink{MakerWebService::baseUrl(), token};
        const QString server = query.queryItemValue(QStringLiteral("s"), QUrl::FullyDecoded);
        if (!isTrustedServer(QUrl(server, QUrl::StrictMode)))
            return std::nullopt;
        return PairLink{server, token};
    }
    return std::nullopt;
}

} // namespace keywell
