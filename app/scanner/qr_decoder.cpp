/*
 * Finds QR codes in a QImage with ZXing. The picture is converted to 8-bit grey, wrapped without
 * copying in a ZXing view, and searched for QR codes only, with rotation tried. The bounding box
 * of each valid result's corners is kept so the texts can be sorted into reading order.
 * decodeFrame first shrinks large camera frames, then follows the same path.
 */
#include "scanner/qr_decoder.h"

#include <ZXing/ReadBarcode.h>
#include <algorithm>
#include <vector>

namespace keywell {

namespace {

// Extremes of the code's corner coordinates, in the pixels of the grey picture that was searched.
struct Found {
    QString text;
    int top, bottom, left;
};

QImage toLuminance(const QImage& image) {
    // ZXing reads 8-bit grey directly; Qt's conversion is vectorised and honours any source
    // format, including the padded rows of camera frames.
    return image.format() == QImage::Format_Grayscale8
               ? image
               : image.convertToFormat(QImage::Format_Grayscale8);
}

// Top row first, left to right within a row; codes whose vertical extents overlap share a row.
void sortInReadingOrder(std::vector<Found>& found) {
    // Stable, so codes with the same top keep ZXing's order.
    std::stable_sort(found.begin(), found.end(),
                     [](const Found& a, const Found& b) { return a.top < b.top; });
    auto rowStart = found.begin();
    while (rowStart != found.end()) {
        int rowBottom = rowStart->bottom;
        auto rowEnd = std::next(rowStart);
        // A code joins the row while its top lies above the lowest bottom seen so far: with A at
        // 0..100, B at 80..200 and C at 150..260, C joins A's row through B even though it lies
        // wholly below A.
        while (rowEnd != found.end() && rowEnd->top < rowBottom) {
            rowBottom = std::max(rowBottom, rowEnd->bottom);
            ++rowEnd;
        }
        std::stable_sort(rowStart, rowEnd,
                         [](const Found& a, const Found& b) { return a.left < b.left; });
        rowStart = rowEnd;
    }
}

QStringList decodeLuminance(const QImage& grey) {
    if (grey.isNull() || grey.width() <= 0 || grey.height() <= 0)
        return {};
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    // The row stride is passed because Qt rows can be padded; the view borrows grey's pixels,
    // which stay alive through ReadBarcodes.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    std::vector<Found> found;
    for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
        // Results that did not decode are skipped, so they never reach the sort.
        if (!result.isValid())
            continue;
        const auto& corners = result.position();
        int top = corners[0].y, bottom = corners[0].y, left = corners[0].x;
        for (const auto& corner : corners) {
            top = std::min(top, corner.y);
            bottom = std::max(bottom, corner.y);
            left = std::min(left, corner.x);
        }
        found.push_back({QString::fromStdString(result.text()), top, bottom, left});
    }
    sortInReadingOrder(found);
    QStringList texts;
    texts.reserve(qsizetype(found.size()));
    for (auto& f : found)
        texts.append(std::move(f.text));
    return texts;
}

} // namespace

QStringList QrDecoder::decode(const QImage& image) {
    return decodeLuminance(toLuminance(image));
}

QStringList QrDecoder::decodeFrame(const QImage& frame) {
    if (frame.isNull())
        return {};
    // A 1920x1080 frame becomes 960x540, while a 960x720 frame is decoded as it is.
    if (std::max(frame.width(), frame.height()) <= kFrameSide)
        return decode(frame);
    // Grey first, then scale: one byte per pixel to move instead of four.
    return decodeLuminance(toLuminance(frame).scaled(kFrameSide, kFrameSide, Qt::KeepAspectRatio,
                                                     Qt::FastTransformation));
}

} // namespace keywell
