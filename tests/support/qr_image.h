#pragma once

// QR pictures made with libqrencode for tests that read codes (link PkgConfig::QRENCODE).

#include <QImage>
#include <QPainter>
#include <QString>
#include <memory>
#include <qrencode.h>

namespace keywell::test {

// The code for `text` as a black-on-white picture: `moduleSize` pixels per module, with the
// standard quiet zone of four modules around it.
inline QImage qrImage(const QString& text, int moduleSize = 6) {
    const QByteArray utf8 = text.toUtf8();
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(utf8.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code)
        return {};
    const int quiet = 4;
    const int side = (code->width + 2 * quiet) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    for (int y = 0; y < code->width; ++y)
        for (int x = 0; x < code->width; ++x)
            if (code->data[y * code->width + x] & 1)
                painter.fillRect((x + quiet) * moduleSize, (y + quiet) * moduleSize, moduleSize,
                                 moduleSize, Qt::black);
    return image;
}

// A canvas of the given size (mid grey, like a desktop) with `code` drawn at `at`.
inline QImage canvasWith(QSize size, const QImage& code, QPoint at,
                         QImage::Format format = QImage::Format_RGB32) {
    QImage canvas(size, format);
    canvas.fill(QColor(90, 96, 110));
    QPainter painter(&canvas);
    painter.drawImage(at, code);
    return canvas;
}

} // namespace keywell::test
