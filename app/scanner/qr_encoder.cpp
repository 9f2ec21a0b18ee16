#include "scanner/qr_encoder.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <stdexcept>

namespace keywell {

QImage qrCodeImage(const QString& text, int moduleSide) {
    if (moduleSide < 1)
        return {};
    ZXing::BitMatrix modules;
    try {
        // ZXing's levels run 0 to 8; 4 is QR's "M". Width and height 0 keep one pixel a module.
        const ZXing::MultiFormatWriter writer =
            ZXing::MultiFormatWriter(ZXing::BarcodeFormat::QRCode).setEccLevel(4).setMargin(4);
        modules = writer.encode(text.toUtf8().toStdString(), 0, 0);
    } catch (const std::exception&) {
        // Longer than the largest QR code holds.
        return {};
    }
    const int side = modules.width();
    QImage image(side * moduleSide, modules.height() * moduleSide, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules.height(); ++y) {
        for (int x = 0; x < side; ++x) {
            if (!modules.get(x, y))
                continue;
            for (int row = y * moduleSide; row < (y + 1) * moduleSide; ++row) {
                uchar* line = image.scanLine(row);
                std::fill(line + x * moduleSide, line + (x + 1) * moduleSide, uchar(0));
            }
        }
    }
    return image;
}

} // namespace keywell
