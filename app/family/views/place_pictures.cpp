#include "family/views/place_pictures.h"

#include "family/core/place_address.h"
#include "family/views/picture_budget.h"
#include "ui/completion.h"

#include <QBuffer>
#include <QCache>
#include <QCoreApplication>
#include <QCoroFuture>
#include <QCoroNetworkReply>
#include <QCoroSignal>
#include <QFutureWatcher>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <deque>

namespace keywell {

namespace {

using Picture = OlvaPictures::Picture;

// A picture waits for room while the pictures before it decode, one after another on a slow
// machine; a wait longer than this means the room is held by pictures on show.
constexpr std::chrono::seconds budgetWait(60);

struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// The process-wide pieces live as long as the process: a picture given back at exit still finds
// its budget.
struct Shared {
    QNetworkAccessManager* network = nullptr;
    QThreadPool* decoders = nullptr;
    OlvaPictureBudget budget{OlvaPictures::budgetBytes};
    // A few screens' worth of scaled pictures; each also counts against the budget.
    QCache<QString, Picture> cache{16 * 1024 * 1024};
    int running = 0;
    int most = 0;
    std::deque<ui::Completion<bool>> waiting;
};

Shared& shared() {
    static auto* pieces = new Shared;
    return *pieces;
}

QNetworkAccessManager& network() {
    Shared& pieces = shared();
    if (pieces.network == nullptr)
        pieces.network = new QNetworkAccessManager(QCoreApplication::instance());
    return *pieces.network;
}

QThreadPool& decoders() {
    Shared& pieces = shared();
    if (pieces.decoders == nullptr) {
        pieces.decoders = new QThreadPool(QCoreApplication::instance());
        pieces.decoders->setMaxThreadCount(2);
        // Decodes that have not begun are dropped at the end, so quitting waits for two at most.
        QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit,
                         pieces.decoders, [] { shared().decoders->clear(); });
    }
    return *pieces.decoders;
}

// One of the few download turns: taken at once when one is free, else in order of asking.
QCoro::Task<void> takeTurn() {
    Shared& pieces = shared();
    if (pieces.running < OlvaPictures::maxDownloads) {
        ++pieces.running;
        pieces.most = std::max(pieces.most, pieces.running);
        co_return;
    }
    pieces.waiting.emplace_back();
    const ui::Completion<bool> turn = pieces.waiting.back();
    co_await turn;
}

// Hands the turn to the next in line, or frees it.
void passTurn() {
    Shared& pieces = shared();
    if (!pieces.waiting.empty()) {
        ui::Completion<bool> next = pieces.waiting.front();
        pieces.waiting.pop_front();
        next.complete(true);
        return;
    }
    --pieces.running;
}

struct Turn {
    Turn() = default;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn() { passTurn(); }
};

Picture keep(QImage image) {
    const qint64 bytes = image.sizeInBytes();
    if (!shared().budget.tryTake(bytes))
        return nullptr;
    return Picture(new QImage(std::move(image)), [bytes](const QImage* held) {
        delete held;
        shared().budget.give(bytes);
    });
}

QImageReader* readerFor(QBuffer* buffer, const QByteArray& format) {
    auto* reader = new QImageReader(buffer, format);
    // Only the format the bytes announce: no other image plug-in is asked.
    reader->setAutoDetectImageFormat(false);
    reader->setDecideFormatFromContent(false);
    // Room for the largest allowed picture in 32-bit colour, never more.
    reader->setAllocationLimit(OlvaPictures::maxSide * OlvaPictures::maxSide * 4 / (1024 * 1024) +
                               1);
    return reader;
}

QSize announcedSize(const QByteArray& bytes) {
    const QByteArray format = OlvaPictures::rasterFormat(bytes);
    if (format.isEmpty())
        return QSize();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<QImageReader> reader(readerFor(&buffer, format));
    const QSize size = reader->size();
    if (!size.isValid() || size.width() > OlvaPictures::maxSide ||
        size.height() > OlvaPictures::maxSide)
        return QSize();
    return size;
}

QCoro::Task<QByteArray> download(QUrl url) {
    QNetworkRequest request(url);
    request.setTransferTimeout(OlvaPictures::timeoutMs);
    // A redirect is followed only where the first address could have gone.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network().get(request));
    QNetworkReply* raw = reply.get();
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(raw, &QNetworkReply::redirected, raw, [raw](const QUrl& target) {
        if (OlvaPictures::allowed(target))
            emit raw->redirectAllowed();
        else
            raw->abort();
    });
    QObject::connect(raw, &QNetworkReply::downloadProgress, raw,
                     [raw, tooLong](qint64 received, qint64 total) {
                         if (received > OlvaPictures::maxBytes || total > OlvaPictures::maxBytes) {
                             *tooLong = true;
                             raw->abort();
                         }
                     });
    auto waiting = qCoro(raw).waitForFinished(std::chrono::milliseconds(OlvaPictures::timeoutMs));
    const bool finished = co_await waiting;
    if (!finished || *tooLong || raw->error() != QNetworkReply::NoError ||
        raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) {
        raw->abort();
        co_return QByteArray();
    }
    co_return raw->read(OlvaPictures::maxBytes + 1);
}

// Decodes on a worker within the time limit; a decode that overruns it is left to end on its
// own, and its share of the budget is given back then.
QCoro::Task<QImage> decodeInTime(QByteArray bytes, QSize bound, qint64 share) {
    QFuture<QImage> decoding = QtConcurrent::run(
        &decoders(), [bytes, bound] { return OlvaPictures::decode(bytes, bound); });
    auto* watcher = new QFutureWatcher<QImage>;
    watcher->setFuture(decoding);
    if (!decoding.isFinished()) {
        auto waiting = qCoro(watcher, &QFutureWatcherBase::finished,
                             std::chrono::milliseconds(OlvaPictures::decodeTimeoutMs));
        const auto ended = co_await waiting;
        if (!ended) {
            QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, share] {
                shared().budget.give(share);
                watcher->deleteLater();
            });
            co_return QImage();
        }
    }
    watcher->deleteLater();
    shared().budget.give(share);
    co_return decoding.result();
}

} // namespace

bool OlvaPictures::allowed(const QUrl& url) {
    return olvaWebAddressAllowed(url);
}

QByteArray OlvaPictures::rasterFormat(const QByteArray& bytes) {
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return QByteArrayLiteral("png");
    if (bytes.startsWith("\xff\xd8\xff"))
        return QByteArrayLiteral("jpeg");
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return QByteArrayLiteral("gif");
    if (bytes.startsWith("BM"))
        return QByteArrayLiteral("bmp");
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return QByteArrayLiteral("webp");
    return QByteArray();
}

QImage OlvaPictures::decode(const QByteArray& bytes, QSize bound) {
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        return QImage();
    const QByteArray format = rasterFormat(bytes);
    if (format.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    std::unique_ptr<QImageReader> reader(readerFor(&buffer, format));
    const QSize size = reader->size();
    if (!size.isValid() || size.width() > maxSide || size.height() > maxSide)
        return QImage();
    if (bound.isValid() && !bound.isEmpty() &&
        (size.width() > bound.width() || size.height() > bound.height()))
        reader->setScaledSize(size.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
    QImage image;
    if (!reader->read(&image))
        return QImage();
    if (image.width() > maxSide || image.height() > maxSide)
        return QImage();
    return image;
}

OlvaPictureBudget& OlvaPictures::budget() {
    return shared().budget;
}

int OlvaPictures::downloadsRunning() {
    return shared().running;
}

int OlvaPictures::mostDownloads() {
    return shared().most;
}

void OlvaPictures::resetForTests() {
    shared().cache.clear();
    shared().most = shared().running;
    shared().budget.resetMost();
}

QCoro::Task<OlvaPictures::Picture> OlvaPictures::load(QString address, QSize bound,
                                                      QPointer<QObject> requester) {
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!allowed(url))
        co_return Picture();
    const QString key = url.toString(QUrl::FullyEncoded) + QLatin1Char(' ') +
                        QString::number(bound.width()) + QLatin1Char('x') +
                        QString::number(bound.height());
    if (const Picture* cached = shared().cache.object(key))
        co_return Picture(*cached);
    const bool forSomeone = !requester.isNull();

    auto waitingTurn = takeTurn();
    co_await waitingTurn;
    const Turn turn;
    if (forSomeone && requester.isNull())
        co_return Picture();
    // Another request for the same picture may have brought it meanwhile.
    if (const Picture* cached = shared().cache.object(key))
        co_return Picture(*cached);

    auto downloading = download(url);
    const QByteArray bytes = co_await downloading;
    if (bytes.isEmpty() || bytes.size() > maxBytes)
        co_return Picture();
    const QSize size = announcedSize(bytes);
    if (!size.isValid())
        co_return Picture();
    // The full picture is what the decoder holds, whatever it is scaled down to afterwards. One
    // picture takes at most half the budget, so pictures on show never leave it no room.
    const qint64 share = qint64(size.width()) * size.height() * 4;
    if (share > shared().budget.capacity() / 2)
        co_return Picture();
    auto taking = shared().budget.take(share, budgetWait);
    const bool room = co_await taking;
    if (!room)
        co_return Picture();
    auto decoding = decodeInTime(bytes, bound, share);
    QImage image = co_await decoding;
    if (image.isNull())
        co_return Picture();
    Picture picture = keep(std::move(image));
    if (!picture)
        co_return Picture();
    shared().cache.insert(key, new Picture(picture),
                          int(std::min<qsizetype>(picture->sizeInBytes(), 1 << 30)));
    co_return picture;
}

} // namespace keywell
