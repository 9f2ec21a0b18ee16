/*
 * Holds incoming links in one shared queue and turns a link into the text another part of the app
 * reads. That text is either a pair link with its "t" and optional "s" parameters percent-encoded,
 * or an add link's "uri" as given. Each push or take changes the queue through set, so it emits
 * changed once.
 */
#include "olva_link.h"

#include <QUrl>

namespace keywell {

namespace {

// Percent-encoding of a URI component: everything but letters, digits and - _ . ! ~ * ' ( ).
QString uriComponent(const QString& value) {
    return QString::fromLatin1(QUrl::toPercentEncoding(value, QByteArrayLiteral("!*'()")));
}

} // namespace

void OlvaLinkQueue::set(QList<OlvaLinkIn> links) {
    _links = std::move(links);
    emit changed();
}

void OlvaLinkQueue::push(const OlvaLinkIn& link) {
    if (link.isEmpty())
        return;
    QList<OlvaLinkIn> next = _links;
    next.append(link);
    set(std::move(next));
}

QList<OlvaLinkIn> OlvaLinkQueue::take() {
    QList<OlvaLinkIn> taken = _links;
    set({});
    return taken;
}

OlvaLinkQueue& olvaLinkQueue() {
    static OlvaLinkQueue queue;
    return queue;
}

// A pair link without "t", an add link without "uri", and any other path all give no text.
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
