// Decode time of one live camera frame with one code (argument: frame height, 720 or 1080): our
// live path against a thorough full-size decode and against ZXing fed the frame's pixels
// directly.
#include "scanner/qr_decoder.h"
#include "support/qr_image.h"

#include <QGuiApplication>
#include <ZXing/ReadBarcode.h>
#include <benchmark/benchmark.h>

namespace {

// The canvas is 16:9 at the given height: 1280x720 or 1920x1080. The qrImage argument is 7 or 10,
// and the code is placed at (480,120) or (720,180).
QImage frame(const benchmark::State& state) {
    const int height = int(state.range(0));
    const QImage code = keywell::test::qrImage(
        QStringLiteral("otpauth://totp/Example:alice@example.com?secret=JBFHX9CSUMMI2IFV"
                       "&issuer=Example"),
        height / 100);
    return keywell::test::canvasWith(QSize(height * 16 / 9, height), code,
                                     QPoint(height * 2 / 3, height / 6), QImage::Format_RGBX8888);
}

void liveFrame(benchmark::State& state) {
    const QImage image = frame(state);
    for (auto _ : state) {
        // A frame that yields anything other than exactly one text marks the run as failed, so no
        // time is reported for a decode that found nothing.
        const QStringList texts = keywell::QrDecoder::decodeFrame(image);
        if (texts.size() != 1)
            state.SkipWithError("code not found");
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(liveFrame)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

void fullSizeStill(benchmark::State& state) {
    const QImage image = frame(state);
    for (auto _ : state) {
        const QStringList texts = keywell::QrDecoder::decode(image);
        if (texts.size() != 1)
            state.SkipWithError("code not found");
        benchmark::DoNotOptimize(texts);
    }
}
BENCHMARK(fullSizeStill)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

// ZXing reads the QImage's bits in place. RGBX matches Format_RGBX8888, and bytesPerLine is passed
// as the row stride because rows may be padded. The hints restrict the search to QR codes.
void zxingOnRgbx(benchmark::State& state) {
    const QImage image = frame(state);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    for (auto _ : state) {
        const ZXing::ImageView view(image.constBits(), image.width(), image.height(),
                                    ZXing::ImageFormat::RGBX, int(image.bytesPerLine()));
        auto results = ZXing::ReadBarcodes(view, hints);
        if (results.size() != 1)
            state.SkipWithError("code not found");
        benchmark::DoNotOptimize(results);
    }
}
BENCHMARK(zxingOnRgbx)->Arg(720)->Arg(1080)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    // QPainter on QImage needs the GUI application's font and raster set-up.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The environment variable is set before QGuiApplication is constructed, because the platform
    // is picked during construction.
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
