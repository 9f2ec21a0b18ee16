/*
 * Turns a file path, the clipboard or an in-memory picture into a QrReadResult as coroutines.
 * Loading and decoding run on the QtConcurrent pool and are awaited, so the caller's thread is
 * free meanwhile. Every path that finds a picture ends in QrReadResult::fromTexts, which drops
 * duplicate texts and chooses Found or NoCode.
 */
#include "scanner/image_qr_reader.h"

#include "scanner/qr_decoder.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QGuiApplication>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

namespace keywell {

namespace {

QrReadResult readAndDecodeFile(const QString& path) {
    QImageReader reader(path);
    // Phone pictures are often stored sideways with a rotation tag.
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // A missing file and a file that is not a picture both read as a null image, so both give
    // Unreadable.
    if (image.isNull())
        return {QrReadStatus::Unreadable, {}};
    return QrReadResult::fromTexts(QrDecoder::decode(image));
}

} // namespace

QStringList ImageQrReader::filePatterns() {
    return {QStringLiteral("*.png"), QStringLiteral("*.jpg"), QStringLiteral("*.jpeg")};
}

QCoro::Task<QrReadResult> ImageQrReader::readFile(QString path) {
    // Named rather than temporary: GCC 12 destroys temporaries of a co_await expression twice.
    auto reading = QtConcurrent::run(&readAndDecodeFile, path);
    co_return co_await reading;
}

QCoro::Task<QrReadResult> ImageQrReader::readClipboard() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard is read here, before any suspension, on the calling thread; a null picture is
    // left to readImage, which turns it into NoImage.
    QImage image = clipboard ? clipboard->image() : QImage();
    auto reading = readImage(std::move(image));
    co_return co_await reading;
}

QCoro::Task<QrReadResult> ImageQrReader::readImage(QImage image) {
    if (image.isNull())
        co_return QrReadResult{QrReadStatus::NoImage, {}};
    auto decoding = QtConcurrent::run(&QrDecoder::decode, image);
    const QStringList texts = co_await decoding;
    co_return QrReadResult::fromTexts(texts);
}

} // namespace keywell
