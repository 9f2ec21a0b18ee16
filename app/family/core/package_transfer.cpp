/*
 * Downloads one package to a file with Qt networking, bounded in time and size, and reports one
 * result through finished. start opens the file, sends the request and arms an idle timer and a
 * whole-transfer timer. readChunk writes each arriving piece; done drains the rest, checks the
 * status and syncs the file; fail stops everything. The _ended flag makes the first outcome final,
 * and finished is queued, carrying empty text on success or the error.
 */
#include "family/core/package_transfer.h"

#include "family/core/package_offer.h"
#include "platform/durable_file.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <limits>

namespace keywell {

int olvaWholeTransferMs(qint64 statedSize) {
    constexpr qint64 floorMs = 10 * 60 * 1000;
    constexpr qint64 bytesPerSecond = 64 * 1024;
    // Ten minutes at least, otherwise the stated size at 64 KiB/s: 100 MiB gives 1,600 s. A size
    // at the 2^40 cap would exceed int and is clamped to INT_MAX ms.
    const qint64 bounded = std::clamp<qint64>(statedSize, 0, qint64(1) << 40);
    return int(std::min<qint64>(std::max(floorMs, bounded / bytesPerSecond * 1000),
                                std::numeric_limits<int>::max()));
}

OlvaPackageTransfer::OlvaPackageTransfer(QUrl url, QString path, qint64 statedSize,
                                         OlvaTransferLimits limits,
                                         std::function<void(double)> progress)
    : _url(std::move(url)), _file(path), _statedSize(statedSize), _limits(limits),
      _progress(std::move(progress)) {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { fail(QStringLiteral("time-out")); });
    _wholeTimer.setSingleShot(true);
    connect(&_wholeTimer, &QTimer::timeout, this, [this] { fail(QStringLiteral("time-out")); });
}

OlvaPackageTransfer::~OlvaPackageTransfer() {
    if (_reply) {
        // Disconnecting first keeps the abort from calling done or readChunk on an object being
        // destroyed.
        _reply->disconnect(this);
        _reply->abort();
    }
}

void OlvaPackageTransfer::start() {
    // Unbuffered: a full disk fails the chunk that meets it, not a flush after the whole body.
    if (!_file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(QStringLiteral("cannot write ") + _file.fileName());
        return;
    }
    QNetworkRequest request(_url);
    // With this policy each redirect waits until redirectAllowed is emitted, so every target
    // passes olvaDownloadAllowed before it is followed.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    _reply = _client.get(request);
    connect(_reply, &QNetworkReply::redirected, this, [this](const QUrl& target) {
        if (olvaDownloadAllowed(target.toString()))
            emit _reply->redirectAllowed();
        else
            fail(QStringLiteral("redirect refused"));
    });
    connect(_reply, &QNetworkReply::readyRead, this, &OlvaPackageTransfer::readChunk);
    connect(_reply, &QNetworkReply::finished, this, &OlvaPackageTransfer::done);
    _timer.start(_limits.startMs);
    _wholeTimer.start(_limits.wholeMs > 0 ? _limits.wholeMs : olvaWholeTransferMs(_statedSize));
}

int OlvaPackageTransfer::status() const {
    const QVariant value = _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return value.isValid() ? value.toInt() : 0;
}

void OlvaPackageTransfer::readChunk() {
    if (_ended)
        return;
    const int code = status();
    if (code != 0 && code != 200) {
        fail(QStringLiteral("HTTP %1").arg(code));
        return;
    }
    // The idle timer runs for startMs until data first arrives, then restarts with pauseMs on each
    // chunk.
    _timer.start(_limits.pauseMs);
    const qint64 contentLength = _reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
    const qint64 expected = contentLength > 0 ? contentLength : _statedSize;
    // Never more than any size stated for the body, nor than the cap.
    qint64 limit = _limits.maxBytes;
    if (_statedSize > 0)
        limit = std::min(limit, _statedSize);
    if (contentLength > 0)
        limit = std::min(limit, contentLength);
    // One byte past the limit is requested to detect excess: with a limit of 1000 and 900
    // received, up to 101 bytes are read, and 101 arriving makes 1001 and fails.
    const QByteArray chunk = _reply->read(std::max<qint64>(0, limit - _received) + 1);
    if (_received + chunk.size() > limit) {
        fail(QStringLiteral("body longer than stated"));
        return;
    }
    if (_file.write(chunk) != chunk.size()) {
        fail(QStringLiteral("cannot write ") + _file.fileName());
        return;
    }
    _received += chunk.size();
    if (expected > 0 && _progress)
        _progress(std::min(1.0, double(_received) / double(expected)));
}

void OlvaPackageTransfer::done() {
    if (_ended)
        return;
    // finished can arrive with unread bytes, so they are written first; that read may itself fail,
    // hence the second _ended check.
    if (_reply->bytesAvailable() > 0)
        readChunk();
    if (_ended)
        return;
    if (_reply->error() != QNetworkReply::NoError) {
        const int code = status();
        fail(code != 0 && code != 200 ? QStringLiteral("HTTP %1").arg(code)
                                      : _reply->errorString());
        return;
    }
    if (status() != 200) {
        fail(QStringLiteral("HTTP %1").arg(status()));
        return;
    }
    // On disk before anyone is told it is there: a record of a ready package must never point
    // at a file a power cut has cut short.
    if (!syncFileToDisk(_file)) {
        fail(QStringLiteral("cannot write ") + _file.fileName());
        return;
    }
    _file.close();
    _ended = true;
    _timer.stop();
    _wholeTimer.stop();
    // Queued, so listeners hear of the outcome only after done or fail has returned.
    QMetaObject::invokeMethod(
        this, [this] { emit finished(QString()); }, Qt::QueuedConnection);
}

void OlvaPackageTransfer::fail(const QString& error) {
    if (_ended)
        return;
    _ended = true;
    _timer.stop();
    _wholeTimer.stop();
    if (_reply) {
        // The reply is disconnected before abort so its finished signal does not run done.
        _reply->disconnect(this);
        _reply->abort();
    }
    _file.close();
    QMetaObject::invokeMethod(
        this, [this, error] { emit finished(error); }, Qt::QueuedConnection);
}

} // namespace keywell
