/*
 * Checks the screen reader with an injected capture function that returns one picture per screen,
 * and once with the real capture. Codes from the screens are merged in screen order with repeats
 * removed; a null picture is passed over, and a capture giving no usable picture is reported as
 * CaptureFailed rather than NoCode.
 */
#include "scanner/screen_qr_reader.h"
#include "support/await.h"
#include "support/qr_image.h"

#include <QLabel>
#include <QPixmap>
#include <QTest>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;
using test::qrImage;

const QString kBatch1 = QStringLiteral("otpauth-migration://offline?data=Q0FU&batch=1");
const QString kBatch2 = QStringLiteral("otpauth-migration://offline?data=RE9H&batch=2");

TEST(ScreenQrReader, CodesOfEveryScreenInOrderWithoutRepeats) {
    const QImage left = test::canvasWith(QSize(800, 600), qrImage(kBatch1), QPoint(50, 50));
    QImage right = test::canvasWith(QSize(800, 600), qrImage(kBatch2), QPoint(500, 50));
    // The first batch is also visible on the second screen (a mirrored display).
    QPainter(&right).drawImage(QPoint(50, 300), qrImage(kBatch1, 4));
    // The null picture between the two screens is passed over without spoiling the codes found on
    // the others.
    const ScreenQrReader reader([&] { return QList<QImage>{left, QImage(), right}; });
    const QrReadResult result = await(reader.read());
    EXPECT_EQ(result.status, QrReadStatus::Found);
    // kBatch1 is on both screens but listed once, at its first place.
    EXPECT_EQ(result.texts, (QStringList{kBatch1, kBatch2}));
}

TEST(ScreenQrReader, NothingCapturedOrNothingFound) {
    EXPECT_EQ(await(ScreenQrReader([] { return QList<QImage>{}; }).read()).status,
              QrReadStatus::CaptureFailed);
    EXPECT_EQ(await(ScreenQrReader([] { return QList<QImage>{QImage()}; }).read()).status,
              QrReadStatus::CaptureFailed);
    QImage empty(640, 480, QImage::Format_RGB32);
    empty.fill(Qt::darkCyan);
    // A captured picture without a code is NoCode, unlike an empty or null capture.
    EXPECT_EQ(await(ScreenQrReader([&] { return QList<QImage>{empty}; }).read()).status,
              QrReadStatus::NoCode);
}

// The real capture: a window showing a code is found on the screen.
TEST(ScreenQrReader, FindsCodeShownInAWindow) {
    QLabel window;
    window.setPixmap(QPixmap::fromImage(qrImage(kBatch2, 5)));
    window.setStyleSheet(QStringLiteral("background: white"));
    window.adjustSize();
    window.move(40, 40);
    window.show();
    // The capture must wait until the window is really on screen, or it may grab the screen
    // without the code.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QrReadResult result = await(ScreenQrReader().read());
    EXPECT_EQ(result.status, QrReadStatus::Found);
    // Only containment is checked, as other windows may show codes too; on failure the found texts
    // are printed.
    EXPECT_TRUE(result.texts.contains(kBatch2)) << result.texts.join(u'\n').toStdString();
}

} // namespace
} // namespace keywell
