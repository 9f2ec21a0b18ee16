/*
 * Feeds MultimediaCameraFeed a synthetic NV12 frame holding a QR code through its video sink, then
 * checks that exactly one picture of the same size comes out and decodes to the link. A second
 * test checks that, with no camera device, start() returns false and the feed stays inactive
 * without calling the failure callback. The feed is built from a picture handler and a failure
 * handler, in that order.
 */
#include "camera/multimedia_camera_feed.h"
#include "scanner/qr_decoder.h"
#include "support/qr_image.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <cstring>
#include <gtest/gtest.h>

namespace keywell {
namespace {

const QString kLink = QStringLiteral("otpauth://totp/Cam:eve?secret=JBFHX9CSUMMI2IFV");

// A camera delivers YUV frames; they reach the scanner as pictures through the video sink.
TEST(MultimediaCameraFeed, CameraFramesFromTheSinkArriveAsPictures) {
    const QImage grey =
        test::canvasWith(QSize(1280, 720), test::qrImage(kLink, 8), QPoint(400, 100))
            .convertToFormat(QImage::Format_Grayscale8);
    QVideoFrame frame(QVideoFrameFormat(grey.size(), QVideoFrameFormat::Format_NV12));
    ASSERT_TRUE(frame.map(QVideoFrame::WriteOnly));
    // Copies the grey image row by row into the Y plane, using the plane's stride, which can be
    // wider than the image.
    for (int y = 0; y < grey.height(); ++y)
        std::memcpy(frame.bits(0) + y * frame.bytesPerLine(0), grey.constScanLine(y),
                    size_t(grey.width()));
    // Plane 1 holds interleaved chroma at half height, 360 rows for 720; 128 is neutral chroma, so
    // the frame stays grey.
    std::memset(frame.bits(1), 128, size_t(frame.bytesPerLine(1) * grey.height() / 2));
    frame.unmap();

    QList<QImage> pictures;
    MultimediaCameraFeed feed({[&](const QImage& picture) { pictures.append(picture); }, {}});
    feed.videoSink()->setVideoFrame(frame);
    ASSERT_EQ(pictures.size(), 1);
    EXPECT_EQ(pictures[0].size(), grey.size());
    EXPECT_EQ(QrDecoder::decodeFrame(pictures[0]), QStringList{kLink});
}

TEST(MultimediaCameraFeed, WithoutCameraDoesNotStart) {
    // The check only means something where no video input exists.
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    bool failed = false;
    MultimediaCameraFeed feed({{}, [&] {
                                   failed = true;
                               }});
    EXPECT_FALSE(feed.start());
    EXPECT_FALSE(feed.active());
    EXPECT_FALSE(failed);
}

} // namespace
} // namespace keywell
