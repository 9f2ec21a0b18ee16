/*
 * Encodes the text's UTF-8 bytes with libqrencode, which picks the smallest version (0), and draws
 * each dark module as a one-unit square in a single SVG path over a white background.
 */
#include "service/qr_svg.h"

#include <memory>
#include <qrencode.h>

namespace keywell::service {

std::optional<QByteArray> qrSvg(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    // The deleter frees the code on every return path.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(static_cast<int>(utf8.size()),
                          reinterpret_cast<const unsigned char*>(utf8.constData()), 0,
                          QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return std::nullopt;
    constexpr int quiet = 4;
    const int width = code->width;
    // For example, a code 25 modules wide gives a viewBox 33 units on each side.
    const int size = width + 2 * quiet;
    QByteArray path;
    for (int y = 0; y < width; ++y) {
        for (int x = 0; x < width; ++x) {
            // Each module is shifted by the quiet zone so the white margin surrounds the code.
            if (code->data[y * width + x] & 1) // bit 0 is a dark module
                path += 'M' + QByteArray::number(x + quiet) + ' ' + QByteArray::number(y + quiet) +
                        "h1v1h-1z";
        }
    }
    const QByteArray side = QByteArray::number(size);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + side + ' ' + side +
           "\" shape-rendering=\"crispEdges\"><rect width=\"" + side + "\" height=\"" + side +
           "\" fill=\"#fff\"/><path fill=\"#000\" d=\"" + path + "\"/></svg>\n";
}

} // namespace keywell::service
