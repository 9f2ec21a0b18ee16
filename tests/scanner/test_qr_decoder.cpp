/*
 * Tests the decoder on drawn pictures: one code in many pixel formats, blank and null pictures,
 * several codes whose order must follow their place in the picture, rotated and enlarged codes,
 * long and non-ASCII texts, and camera-sized frames through the live-frame path. Each test draws
 * codes onto a canvas with the shared helpers and compares the decoded list exactly, so an extra,
 * missing or reordered text fails.
 */
#include "scanner/qr_decoder.h"
#include "support/qr_image.h"

#include <QPainter>
#include <QTransform>
#include <QUrl>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::canvasWith;
using test::qrImage;

const QString kSetupLink = QStringLiteral(
    "otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV&issuer=Example");

// A migration export's text: long, URL-encoded Base64 of a protocol buffer.
QString migrationLink() {
    // 180 bytes give a Base64 text of 240 characters; any '+', '/' or '=' in it is percent-encoded
    // as in a real export link, so the code holds a long, dense text.
    QByteArray payload;
    for (int i = 0; i < 180; ++i)
        payload.append(char((i * 37 + 11) & 0xff));
    return QStringLiteral("otpauth-migration://offline?data=") +
           QString::fromLatin1(QUrl::toPercentEncoding(QString::fromLatin1(payload.toBase64())));
}

TEST(QrDecoder, ReadsOneCodeInEveryPixelLayout) {
    const QImage code = qrImage(kSetupLink, 5);
    // Odd widths give padded rows in the 3-byte and 1-byte layouts.
    for (const auto format :
         {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888,
          QImage::Format_Grayscale8, QImage::Format_RGBX8888, QImage::Format_Indexed8}) {
        SCOPED_TRACE(int(format));
        // With 641 pixels a row takes 641 bytes in one-byte formats and 1923 in RGB888; QImage
        // rounds each row up to 644 and 1924 bytes, and the decoder must skip those extra bytes.
        QImage picture = canvasWith(QSize(641, 483), code, QPoint(123, 41));
        picture = picture.convertToFormat(format);
        EXPECT_EQ(QrDecoder::decode(picture), QStringList{kSetupLink});
    }
}

TEST(QrDecoder, PictureWithoutCodeGivesNothing) {
    QImage blank(400, 300, QImage::Format_RGB32);
    blank.fill(Qt::white);
    EXPECT_TRUE(QrDecoder::decode(blank).isEmpty());
    // A null picture gives an empty list through either entry point rather than failing.
    EXPECT_TRUE(QrDecoder::decode(QImage()).isEmpty());
    EXPECT_TRUE(QrDecoder::decodeFrame(QImage()).isEmpty());
}

TEST(QrDecoder, SeveralCodesComeInReadingOrder) {
    const QString one = QStringLiteral("otpauth-migration://offline?data=AAA1");
    const QString two = QStringLiteral("otpauth-migration://offline?data=BBB2");
    struct Case {
        const char* name;
        QPoint at1, at2; // where `one` and `two` are drawn
        bool oneFirst;
    };
    // Reading order comes from the positions, not from the order of drawing.
    const Case cases[] = {
        {"side by side, slightly offset", {40, 60}, {420, 90}, true},
        {"side by side, right one higher", {420, 60}, {40, 90}, false},
        {"stacked, lower one further left", {400, 30}, {30, 420}, true},
    };
    // Case one: `two` is 30 pixels lower but to the right and still comes second; case two: `two`
    // is on the left, 30 lower, and comes first; case three: `one` is 390 pixels higher and comes
    // first although it lies further right.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture = canvasWith(QSize(800, 800), qrImage(one, 6), c.at1);
        QPainter(&picture).drawImage(c.at2, qrImage(two, 6));
        const QStringList expected = c.oneFirst ? QStringList{one, two} : QStringList{two, one};
        EXPECT_EQ(QrDecoder::decode(picture), expected);
    }
}

TEST(QrDecoder, ReadsScaledAndRotatedCodes) {
    const QImage code = qrImage(kSetupLink, 4);
    // 27 and -41 degrees leave the modules slanted, and the 1.7 scale with smooth transformation
    // blurs their edges; transformed() enlarges the picture to hold the turned corners, so the
    // canvas is sized from it plus 60 pixels on each side.
    for (const qreal angle : {90.0, 180.0, 27.0, -41.0}) {
        SCOPED_TRACE(angle);
        const QImage turned =
            code.transformed(QTransform().rotate(angle).scale(1.7, 1.7), Qt::SmoothTransformation);
        const QImage picture = canvasWith(turned.size() + QSize(120, 120), turned, QPoint(60, 60));
        EXPECT_EQ(QrDecoder::decode(picture), QStringList{kSetupLink});
    }
}

TEST(QrDecoder, ReadsMigrationLinkAndUnicodeTexts) {
    for (const QString& text :
         {migrationLink(), QStringLiteral("otpauth://totp/Bänk:zoë?secret=JBFHX9CSUMMI2IFV")}) {
        // The bare code is decoded with no canvas around it; the second text's non-ASCII letters
        // must come back unchanged.
        EXPECT_EQ(QrDecoder::decode(qrImage(text, 4)), QStringList{text});
    }
}

TEST(QrDecoder, LiveFramesOfCameraSizesDecode) {
    // A code held up to the camera fills a good part of the frame; frames above the live size
    // are reduced before decoding.
    for (const QSize size : {QSize(640, 480), QSize(1280, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        // The module size follows the frame height: 480/90 gives 5, 720/90 gives 8 and 1080/90
        // gives 12 pixels a module; the code sits a third of the way across and is centred
        // vertically.
        const QImage code = qrImage(kSetupLink, size.height() / 90);
        const QImage frame =
            canvasWith(size, code, QPoint(size.width() / 3, (size.height() - code.height()) / 2));
        EXPECT_EQ(QrDecoder::decodeFrame(frame), QStringList{kSetupLink});
    }
}

} // namespace
} // namespace keywell
