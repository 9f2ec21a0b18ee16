#include "scanner/camera_feed_loader.h"
#include "scanner/camera_qr_view.h"
#include "support/qr_image.h"

#include <QCameraDevice>
#include <QMediaDevices>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::qrImage;

const QString kLink = QStringLiteral("otpauth://totp/Cam:eve?secret=JBSWY3DPEHPK3PXP");

QImage frameWithCode() {
    return test::canvasWith(QSize(1280, 720), qrImage(kLink, 8), QPoint(400, 100));
}

TEST(CameraQrView, FrameWithCodeIsDetected) {
    CameraQrView view;
    QSignalSpy detected(&view, &CameraQrView::detected);
    QImage empty(640, 480, QImage::Format_RGB32);
    empty.fill(Qt::gray);
    view.submitFrame(empty);
    // A frame without a code reports nothing.
    EXPECT_FALSE(detected.wait(500));

    view.submitFrame(frameWithCode());
    ASSERT_TRUE(detected.wait(5000));
    EXPECT_EQ(detected.takeFirst().at(0).toStringList(), QStringList{kLink});
}

TEST(CameraQrView, FramesArrivingDuringADecodeAreDropped) {
    CameraQrView view;
    QSignalSpy detected(&view, &CameraQrView::detected);
    const QImage frame = frameWithCode();
    // All arrive before the first decode can finish: only the first is decoded.
    for (int i = 0; i < 20; ++i)
        view.submitFrame(frame);
    ASSERT_TRUE(detected.wait(5000));
    QTest::qWait(300);
    EXPECT_EQ(detected.count(), 1);
    // Once idle, the next frame is decoded again.
    view.submitFrame(frame);
    EXPECT_TRUE(detected.wait(5000));
}

TEST(CameraQrView, ClosingWhileAFrameIsDecodedIsSafe) {
    {
        CameraQrView view;
        view.submitFrame(frameWithCode());
    }
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

TEST(CameraQrView, PictureCoversTheWholeView) {
    CameraQrView view;
    view.resize(200, 200);
    // A wide frame: left half red, right half blue.
    QImage frame(400, 100, QImage::Format_RGB32);
    frame.fill(Qt::red);
    QPainter(&frame).fillRect(200, 0, 200, 100, Qt::blue);
    view.submitFrame(frame);
    const QImage shown = view.grab().toImage();
    // Scaled to the full height; the sides overflow, so no bar shows anywhere.
    EXPECT_EQ(shown.pixelColor(2, 2), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(2, 197), QColor(Qt::red));
    EXPECT_EQ(shown.pixelColor(197, 2), QColor(Qt::blue));
    EXPECT_EQ(shown.pixelColor(197, 197), QColor(Qt::blue));
}

// Shows a view and checks that it reports the camera unavailable once and paints the text.
void expectUnavailableWithText() {
    CameraQrView view;
    view.setUnavailableText(QStringLiteral("No camera"));
    QSignalSpy unavailable(&view, &CameraQrView::unavailable);
    EXPECT_TRUE(view.cameraAvailable());
    view.resize(300, 200);
    view.show();
    EXPECT_EQ(unavailable.count(), 1);
    EXPECT_FALSE(view.cameraAvailable());
    EXPECT_FALSE(view.cameraActive());
    view.hide();
    view.show();
    EXPECT_EQ(unavailable.count(), 1);
    // The text is painted where the picture would be.
    const QImage shown = view.grab().toImage();
    const QColor background = shown.pixelColor(2, 2);
    bool textPainted = false;
    for (int x = 100; x < 200 && !textPainted; ++x)
        textPainted = shown.pixelColor(x, 100) != background;
    EXPECT_TRUE(textPainted);
}

// Through the real camera library, on a machine without a camera.
TEST(CameraQrView, WithoutCameraReportsUnavailableAndShowsTheText) {
    if (!QMediaDevices::videoInputs().isEmpty())
        GTEST_SKIP() << "this machine has a camera";
    setCameraLibraryFolder(QStringLiteral(KEYWELL_CAMERA_LIBRARY_DIR));
    expectUnavailableWithText();
    setCameraLibraryFolder({});
}

// A missing camera library is no camera, not a failure of the scan.
TEST(CameraQrView, WithoutTheCameraLibraryReportsUnavailable) {
    const QTemporaryDir empty;
    setCameraLibraryFolder(empty.path());
    expectUnavailableWithText();
    setCameraLibraryFolder({});
}

} // namespace
} // namespace keywell
