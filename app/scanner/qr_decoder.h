#pragma once

#include <QImage>
#include <QStringList>

namespace keywell {

// Finds every QR code in a picture and gives their texts in reading order (top row first, left
// to right within a row), so the batches of a migration export come out in the order they are
// laid out. No code gives an empty list. Safe to call from any thread.
class QrDecoder {
public:
    // Live camera frames are reduced to at most this many pixels on their longer side first
    // (by plain pixel picking: camera pictures are soft enough that it loses nothing, and it is
    // the cheap half): a 1080p frame then costs about half a full-size decode, and a code held up
    // to the camera still spans plenty of pixels.
    static constexpr int kFrameSide = 960;

    // A still picture (screen capture, image file, clipboard): searched thoroughly at full size.
    static QStringList decode(const QImage& image);
    // A live camera frame: reduced to kFrameSide first.
    static QStringList decodeFrame(const QImage& frame);
};

} // namespace keywell
