/*
 * Fetches placement pictures under fixed limits and caches the results. load checks the address
 * with allowed and returns a cached copy when there is one. Otherwise it downloads with a time
 * limit, aborting on a redirect to a refused address or on a body over maxBytes. It then decodes
 * on a worker thread through decode and caches each image that succeeds.
 */
#include "link/olva_place_pictures.h"

#include <QBuffer>
#include <QCache>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QHostAddress>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QtConcurrent/QtConcurrentRun>
#include <memory>

namespace keywell {

namespace {

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// A few screens' worth of pictures.
QCache<QString, QImage>& cache() {
    // The cache counts cost in bytes, so it holds about 16 MiB of decoded images and evicts the
    // least recently used beyond that.
    static QCache<QString, QImage> pictures(16 * 1024 * 1024);
    return pictures;
}

// Only the name localhost or a literal loopback address counts; other host names are not looked
// up.
bool loopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool OlvaPictures::allowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && loopbackHost(url.host()));
}

QImage OlvaPictures::decode(const QByteArray& bytes) {
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    // The allocation limit is in MiB: 4096 x 4096 x 4 bytes is 64 MiB, so it is set to 65.
    QImageReader reader(&buffer);
    // Room for the largest allowed picture in 32-bit colour, never more.
    reader.setAllocationLimit(maxSide * maxSide * 4 / (1024 * 1024) + 1);
    // The size from the header is checked before any pixels are decoded, and the decoded size is
    // checked again after, since the two can differ.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return QImage();
    QImage image;
    if (!reader.read(&image))
        return QImage();
    if (image.width() > maxSide || image.height() > maxSide)
        return QImage();
    return image;
}

void OlvaPictures::clearCache() {
    cache().clear();
}

QCoro::Task<QImage> OlvaPictures::load(QString address) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!allowed(url))
        co_return QImage();
    const QString key = url.toString(QUrl::FullyEncoded);
    if (const QImage* cached = cache().object(key))
        co_return QImage(*cached);

    // Each load has its own network manager, handed to deleteLater when the coroutine ends.
    std::unique_ptr<QNetworkAccessManager, DeleteLater> client(new QNetworkAccessManager);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    // A redirect is followed only where the first address could have gone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    QNetworkReply* reply = client->get(request);
    // Shared, so the progress handler can mark an abort that came from size.
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply](const QUrl& target) {
        if (allowed(target))
            emit reply->redirectAllowed();
        else
            reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, tooLong](qint64 received, qint64 total) {
                         // Ends the transfer when either the bytes received or an announced total
                         // exceed 4 MiB.
                         if (received > maxBytes || total > maxBytes) {
                             *tooLong = true;
                             reply->abort();
                         }
                     });
    auto waiting = qCoro(reply).waitForFinished(std::chrono::milliseconds(timeoutMs));
    const bool finished = co_await waiting;
    // A timeout, the size abort, a network error or any status other than 200 gives a null image.
    if (!finished || *tooLong || reply->error() != QNetworkReply::NoError ||
        reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        reply->abort();
        co_return QImage();
    }
    // Reading one byte past the limit lets decode see an oversized body and refuse it.
    const QByteArray bytes = reply->read(maxBytes + 1);
    QFuture<QImage> decoding = QtConcurrent::run([bytes] { return decode(bytes); });
    QImage image = co_await decoding;
    if (!image.isNull())
        cache().insert(key, new QImage(image),
                       int(std::min<qsizetype>(image.sizeInBytes(), 1 << 30)));
    co_return image;
}

} // namespace keywell
