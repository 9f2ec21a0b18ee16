/*
 * Drives the scan page from outside. At setup, ScanScreenTest starts ScanScreen::exec in a
 * coroutine and stores its list in a shared optional; the optional stays empty while the page is
 * open. Tests feed the paste field, the camera signal, the image picker, the screen-grab hook, the
 * clipboard and the back control, then wait for the result or for a message bar text. TearDown
 * clears the static screen-grab hook so a replacement does not carry into later tests.
 */
#include "scanner/camera_qr_view.h"
#include "screen_fixture.h"
#include "screens/scan_screen.h"
#include "support/qr_image.h"

#include <QAction>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using namespace keywell;
using namespace keywell::test;

namespace {

class ScanScreenTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
        screen = new ScanScreen(home);
        // A shared_ptr, so the coroutine's copy keeps the result slot alive for as long as it
        // runs.
        result = std::make_shared<std::optional<QStringList>>();
        // The coroutine lambda has no captures and takes page and out by value, so both live in
        // the coroutine frame rather than in this temporary lambda.
        [](QPointer<ScanScreen> page,
           std::shared_ptr<std::optional<QStringList>> out) -> QCoro::Task<void> {
            auto showing = page->exec();
            *out = co_await showing;
        }(screen, result);
        QApplication::processEvents();
    }
    void TearDown() override { ScanScreen::setScreenGrab(nullptr); }

    QStringList waitForResult() {
        EXPECT_TRUE(waitFor([&] { return result->has_value(); }));
        // value_or gives an empty list on timeout, so the comparison fails instead of throwing.
        return result->value_or(QStringList());
    }

    QPointer<ScanScreen> screen;
    std::shared_ptr<std::optional<QStringList>> result;
};

} // namespace

// A blank field is ignored. The link is trimmed of spaces and the newline, and a second click
// gives no second result.
TEST_F(ScanScreenTest, PasteIsTrimmedAndFinishesOnce) {
    auto* paste = find<QLineEdit>("scan-paste");
    EXPECT_EQ(paste->placeholderText(), "…or paste the link here");
    // A pasted link carries the secret: dots until the eye shows it.
    EXPECT_EQ(paste->echoMode(), QLineEdit::Password);
    auto* eye = paste->findChild<QAction*>("scan-paste-reveal");
    ASSERT_NE(eye, nullptr);
    eye->trigger();
    EXPECT_EQ(paste->echoMode(), QLineEdit::Normal);
    eye->trigger();
    EXPECT_EQ(paste->echoMode(), QLineEdit::Password);
    // An empty field does nothing.
    paste->setText("   ");
    click("scan-use");
    QApplication::processEvents();
    EXPECT_FALSE(result->has_value());

    paste->setText("  otpauth://totp/A:b?secret=JBFHX9CSUMMI2IFV \n");
    click("scan-use");
    // A second press before the page is gone is ignored.
    screen->findChild<QPushButton*>("scan-use")->click();
    EXPECT_EQ(waitForResult(), QStringList({"otpauth://totp/A:b?secret=JBFHX9CSUMMI2IFV"}));
}

TEST_F(ScanScreenTest, CameraDetectionFinishesWithTheFirstNonEmptyCode) {
    CameraQrView* camera = screen->camera();
    // The empty first code is skipped and " second " is trimmed. The later emission has no effect
    // once the page has finished.
    emit camera->detected({"", " second ", "third"});
    emit camera->detected({"later"});
    EXPECT_EQ(waitForResult(), QStringList({"second"}));
}

TEST_F(ScanScreenTest, WithoutACameraTheTextShowsAndPasteStillWorks) {
    // The offscreen platform has no camera.
    EXPECT_TRUE(waitFor([&] { return !screen->camera()->cameraAvailable(); }, 5000));
    find<QLineEdit>("scan-paste")->setText("code");
    click("scan-use");
    EXPECT_EQ(waitForResult(), QStringList({"code"}));
}

TEST_F(ScanScreenTest, OpenImageReadsTheCodeOfTheChosenPicture) {
    QTemporaryDir dir;
    const QString path = dir.filePath("code.png");
    ASSERT_TRUE(qrImage("otpauth://totp/Img:me?secret=JBFHX9CSUMMI2IFV").save(path));
    // The picker returns this path in place of a dialog and records the title and file patterns it
    // was given.
    picker->openPath = path;
    click("scan-open-image");
    EXPECT_EQ(waitForResult(), QStringList({"otpauth://totp/Img:me?secret=JBFHX9CSUMMI2IFV"}));
    EXPECT_EQ(picker->openTitle, "Open image…");
    EXPECT_TRUE(picker->openPatterns.contains("*.png"));
}

// A blank white picture, a missing file and a screen grab holding one null image each give their
// own message, and the page stays open with no result.
TEST_F(ScanScreenTest, ReadingsWithoutACodeSayWhyAndKeepTheScannerOpen) {
    QTemporaryDir dir;
    const QString path = dir.filePath("blank.png");
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(path));
    picker->openPath = path;
    click("scan-open-image");
    EXPECT_TRUE(waitForMessage("No QR code was found."));

    picker->openPath = dir.filePath("missing.png");
    click("scan-open-image");
    EXPECT_TRUE(waitForMessage("That file could not be read as a picture."));

    ScanScreen::setScreenGrab([] { return QList<QImage>{QImage()}; });
    click("scan-screen-read");
    EXPECT_TRUE(waitForMessage("The screen could not be captured."));
    EXPECT_FALSE(result->has_value());
}

// Both codes sit at y = 80, one at x = 60 and the other at x = 700. Left to right gives "batch-1"
// and then "batch-2".
TEST_F(ScanScreenTest, ScreenWithSeveralCodesGivesThemAllInReadingOrder) {
    const QImage first = qrImage("batch-1");
    const QImage second = qrImage("batch-2");
    ScanScreen::setScreenGrab([=] {
        QImage canvas = canvasWith(QSize(1200, 600), first, QPoint(60, 80));
        QPainter painter(&canvas);
        painter.drawImage(QPoint(700, 80), second);
        painter.end();
        return QList<QImage>{canvas};
    });
    click("scan-screen-read");
    EXPECT_EQ(waitForResult(), QStringList({"batch-1", "batch-2"}));
}

// Going back finishes the page with an empty list.
TEST_F(ScanScreenTest, BackControlGivesNothing) {
    click("page-back");
    EXPECT_EQ(waitForResult(), QStringList());
}

// Text on the clipboard gives a message. A picture holding a code finishes the page with that
// code.
TEST_F(ScanScreenTest, PictureOnTheClipboardIsRead) {
    QGuiApplication::clipboard()->setText("not a picture");
    click("scan-paste-image");
    EXPECT_TRUE(waitForMessage("There is no picture on the clipboard."));

    QGuiApplication::clipboard()->setImage(
        qrImage("otpauth://totp/Clip:me?secret=JBFHX9CSUMMI2IFV"));
    click("scan-paste-image");
    EXPECT_EQ(waitForResult(), QStringList({"otpauth://totp/Clip:me?secret=JBFHX9CSUMMI2IFV"}));
}
