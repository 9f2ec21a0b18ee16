/*
 * Checks that pictures read from files and from the clipboard give back the QR texts they hold, or
 * a status saying why none came. Each test awaits the reader's asynchronous result through the
 * test helper and compares both status and texts. A fixture gives every test its own temporary
 * folder, so the files written are gone when the test ends.
 */
#include "scanner/image_qr_reader.h"
#include "support/await.h"
#include "support/qr_image.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;
using test::qrImage;

const QString kLink =
    QStringLiteral("otpauth://totp/Example:bob@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");

class ImageQrReaderTest : public ::testing::Test {
protected:
    // Resolves a name inside the fixture's temporary folder, which is removed with the fixture, so
    // no test sees another's files.
    QString path(const QString& name) const { return dir.filePath(name); }
    QTemporaryDir dir;
};

TEST_F(ImageQrReaderTest, SavedPicturesReadBack) {
    for (const char* name : {"code.png", "code.jpg", "code.jpeg"}) {
        SCOPED_TRACE(name);
        // No format is passed, so the suffix picks it; the quality of 90 makes the JPEG copies
        // lossy, and the reader must still find the code through the compression noise.
        ASSERT_TRUE(test::canvasWith(QSize(500, 400), qrImage(kLink, 5), QPoint(60, 40))
                        .save(path(QString::fromLatin1(name)), nullptr, 90));
        const QrReadResult result = await(ImageQrReader::readFile(path(QString::fromLatin1(name))));
        EXPECT_EQ(result.status, QrReadStatus::Found);
        EXPECT_EQ(result.texts, QStringList{kLink});
    }
}

TEST_F(ImageQrReaderTest, FilesThatAreNotPicturesOrHoldNoCode) {
    QFile text(path(QStringLiteral("notes.png")));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("this is not a picture");
    text.close();
    QImage blank(200, 200, QImage::Format_RGB32);
    blank.fill(Qt::white);
    ASSERT_TRUE(blank.save(path(QStringLiteral("blank.png"))));

    struct Case {
        const char* file;
        QrReadStatus status;
    };
    // A file that does not exist and a file whose content is no image both give Unreadable; only a
    // real picture without a code gives NoCode, and no case returns texts.
    for (const Case& c :
         {Case{"missing.png", QrReadStatus::Unreadable},
          Case{"notes.png", QrReadStatus::Unreadable}, Case{"blank.png", QrReadStatus::NoCode}}) {
        SCOPED_TRACE(c.file);
        const QrReadResult result =
            await(ImageQrReader::readFile(path(QString::fromLatin1(c.file))));
        EXPECT_EQ(result.status, c.status);
        EXPECT_TRUE(result.texts.isEmpty());
    }
}

TEST_F(ImageQrReaderTest, ClipboardPictureIsRead) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("just text"));
    // Text on the clipboard is no picture, so the result is NoImage rather than NoCode.
    EXPECT_EQ(await(ImageQrReader::readClipboard()).status, QrReadStatus::NoImage);

    // The same code twice in one picture is one account.
    QImage picture = test::canvasWith(QSize(900, 400), qrImage(kLink, 5), QPoint(20, 20));
    QPainter(&picture).drawImage(QPoint(480, 20), qrImage(kLink, 5));
    clipboard->setImage(picture);
    const QrReadResult result = await(ImageQrReader::readClipboard());
    EXPECT_EQ(result.status, QrReadStatus::Found);
    EXPECT_EQ(result.texts, QStringList{kLink});
}

} // namespace
} // namespace keywell
