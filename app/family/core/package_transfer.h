#pragma once

#include <QFile>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>
#include <functional>

class QNetworkReply;

namespace keywell {

// The time limits and the size cap of one transfer.
struct OlvaTransferLimits {
    int startMs = 30'000; // until the response begins
    int pauseMs = 30'000; // longest wait for the next byte (a stalled transfer ends)
    qint64 maxBytes = qint64(1) << 30;
    int wholeMs = 0; // the whole exchange; 0: olvaWholeTransferMs of the stated size
};

// The whole-transfer limit of a body of statedSize bytes (0 when not stated): 10 minutes, and
// longer for a body that needs more at 64 KiB/s, so a server that trickles bytes cannot keep a
// transfer going for ever.
int olvaWholeTransferMs(qint64 statedSize);

// One streamed GET of a package into a file, chunk by chunk. Ends with finished(""), or with a
// failure text: "HTTP " + status, "time-out" (no response, no byte for too long, or the whole
// limit passed), a body longer than stated, a transport failure, or "cannot write " + path.
// Redirects are followed only to addresses a download may use. finished is emitted from the event
// loop, so its listener may delete the transfer.
class OlvaPackageTransfer final : public QObject {
    Q_OBJECT
public:
    // statedSize: the registry's size, 0 when it states none.
    OlvaPackageTransfer(QUrl url, QString path, qint64 statedSize, OlvaTransferLimits limits,
                        std::function<void(double)> progress);
    ~OlvaPackageTransfer() override;

    void start();
    qint64 received() const { return _received; }

signals:
    void finished(QString error);

private:
    void readChunk();
    void done();
    void fail(const QString& error);
    // The status once known; 0 before.
    int status() const;

    QUrl _url;
    QFile _file;
    qint64 _statedSize;
    OlvaTransferLimits _limits;
    std::function<void(double)> _progress;
    QNetworkAccessManager _client;
    QPointer<QNetworkReply> _reply;
    QTimer _timer;
    QTimer _wholeTimer;
    qint64 _received = 0;
    bool _ended = false;
};

} // namespace keywell
