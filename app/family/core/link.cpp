/*
 * Turns incoming text into family links and keeps the queue the home shell drains. parseOlvaLink
 * rejects text that is oversized, of another scheme or host, with more than one path word or an
 * encoded path, or with too many query parameters. push keeps one link per handled kind, and take
 * empties the queue. linkText rebuilds the text the handling code needs from a parsed link,
 * percent-encoding values with uriComponent.
 */
#include "family/core/link.h"

#include "engine/link_uri.h"

#include <QUrl>

namespace keywell {

namespace {

// Percent-encoding of a URI component: everything but letters, digits and - _ . ! ~ * ' ( ).
QString uriComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

constexpr qsizetype maxLinkLength = 8 * 1024;
constexpr qsizetype maxLinkParameters = 16;

} // namespace

OlvaLinkIn parseOlvaLink(const QString& text) {
    if (text.size() > maxLinkLength)
        return {};
    const std::optional<LinkUri> uri = parseLinkUri(text.trimmed());
    if (!uri || uri->scheme != QLatin1String("olvaauthenticator") ||
        uri->host.compare(QLatin1String("open"), Qt::CaseInsensitive) != 0)
        return {};
    // One word after "/open/": "approvals", "pair", "add" (others are ignored by the shell).
    QString path = uri->path;
    // Surrounding slashes are dropped, so "/pair/" and "/pair" both give "pair"; "/pair/x" keeps
    // an inner slash and is rejected below.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    if (path.isEmpty() || path.contains(QLatin1Char('/')) || path.contains(QLatin1Char('%')))
        return {};
    const std::optional<QHash<QString, QString>> parameters = queryParameters(uri->query);
    if (!parameters || parameters->size() > maxLinkParameters)
        return {};
    OlvaLinkIn link;
    link.path = path;
    for (auto it = parameters->cbegin(); it != parameters->cend(); ++it)
        link.params.insert(it.key(), it.value());
    return link;
}

void OlvaLinkQueue::set(QList<OlvaLinkIn> links) {
    _links = std::move(links);
    emit changed();
}

void OlvaLinkQueue::push(const OlvaLinkIn& link) {
    static const QStringList handledKinds{QStringLiteral("approvals"), QStringLiteral("pair"),
                                          QStringLiteral("add")};
    if (link.isEmpty() || !handledKinds.contains(link.path))
        return;
    QList<OlvaLinkIn> next = _links;
    // Removing the earlier link of the same kind before appending moves that kind to the end: a
    // queue of [pair, add] given a new pair becomes [add, pair].
    next.removeIf([&link](const OlvaLinkIn& queued) { return queued.path == link.path; });
    next.append(link);
    set(std::move(next));
}

QList<OlvaLinkIn> OlvaLinkQueue::take() {
    // set({}) emits changed even when the queue was already empty.
    QList<OlvaLinkIn> taken = _links;
    set({});
    return taken;
}

OlvaLinkQueue& olvaLinkQueue() {
    static OlvaLinkQueue queue;
    return queue;
}

std::optional<QString> linkText(const OlvaLinkIn& link) {
    if (link.path == QLatin1String("pair") && link.params.contains(QStringLiteral("t"))) {
        QString text = QStringLiteral("olvaauthenticator://open/pair?t=") +
                       uriComponent(link.params.value(QStringLiteral("t")));
        if (link.params.contains(QStringLiteral("s")))
            text += QStringLiteral("&s=") + uriComponent(link.params.value(QStringLiteral("s")));
        return text;
    }
    if (link.path == QLatin1String("add") && link.params.contains(QStringLiteral("uri")))
        return link.params.value(QStringLiteral("uri"));
    return std::nullopt;
}

} // namespace keywell
