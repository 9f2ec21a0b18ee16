#include "scanner/qr_decoder.h"
#include "scanner/qr_encoder.h"

#include <gtest/gtest.h>

using namespace keywell;

// What is drawn reads back as the text, at whole pixels a module inside a white quiet zone, and a
// text no QR code holds gives no picture rather than a cut one.
TEST(QrEncoder, DrawsCodesThatReadBackAndRefusesWhatDoesNotFit) {
    const QString link = QStringLiteral(
        "otpauth://totp/Acme%20%26%20Co:ann%40example.com?secret=JBSWY3DPEHPK3PXP&issuer="
        "Acme%20%26%20Co&algorithm=SHA256&digits=7&period=20");
    const QString longLink = link + QStringLiteral("&x=") + QString(1500, u'A');
    for (const QString& text : {link, longLink}) {
        for (const int side : {1, 3}) {
            const QImage image = qrCodeImage(text, side);
            ASSERT_FALSE(image.isNull()) << text.size() << " at " << side;
            EXPECT_EQ(image.width(), image.height());
            EXPECT_EQ(image.width() % side, 0);
            // The quiet zone: four white modules down the left edge.
            for (int y = 0; y < image.height(); ++y)
                ASSERT_EQ(qGray(image.pixel(4 * side - 1, y)), 255) << y;
            // A module side of 1 is too small for the reader; it reads from 3 on.
            if (side == 3) {
                EXPECT_EQ(QrDecoder::decode(image), QStringList{text}) << text.size();
            }
        }
    }
    EXPECT_TRUE(qrCodeImage(QString(3000, u'A') + QStringLiteral("a"), 2).isNull());
    EXPECT_TRUE(qrCodeImage(link, 0).isNull());
}
