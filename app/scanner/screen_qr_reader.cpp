#include "scanner/screen_qr_reader.h"

#include "scanner/qr_decoder.h"

#include <QCoroFuture>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace keywell {

ScreenQrReader::ScreenQrReader(Grab grab) : _grab(std::move(grab)) {}

QList<QImage> ScreenQrReader::grabScreens() {
    QList<QImage> pictures;
    for (QScreen* screen : QGuiApplication::screens())
        pictures.append(screen->grabWindow(0).toImage());
    return pictures;
}

QCoro::Task<QrReadResult> ScreenQrReader::read() const {
    // Capture before the first suspension: the reader need not outlive the call.
    return decodeAll(_grab());
}

QCoro::Task<QrReadResult> ScreenQrReader::decodeAll(QList<QImage> pictures) {
    pictures.removeIf([](const QImage& picture) { return picture.isNull(); });
    if (pictures.isEmpty())
        co_return QrReadResult{QrReadStatus::CaptureFailed, {}};
    // Named rather than temporary: GCC 12 destroys temporaries of a co_await expression twice.
    auto decoding = QtConcurrent::run([pictures] {
        QStringList all;
        for (const QImage& picture : pictures)
            all += QrDecoder::decode(picture);
        return all;
    });
    const QStringList texts = co_await decoding;
    co_return QrReadResult::fromTexts(texts);
}

} // namespace keywell
