#pragma once

#include "scanner/qr_read_result.h"

#include <QCoroTask>
#include <QImage>
#include <QList>
#include <functional>

namespace keywell {

// Reads the QR codes shown anywhere on the user's screens: on a desktop the code to scan is
// usually on the same machine. The capture runs on the calling (UI) thread, the decoding on a
// worker thread.
class ScreenQrReader {
public:
    using Grab = std::function<QList<QImage>()>;

    // `grab` captures the pictures to search; the default captures every screen.
    explicit ScreenQrReader(Grab grab = &ScreenQrReader::grabScreens);

    // Found with every distinct text over all screens (first screen first, reading order within
    // each), NoCode, or CaptureFailed when no screen could be captured.
    QCoro::Task<QrReadResult> read() const;

    // One picture per screen, in QGuiApplication::screens() order; null where a screen refused.
    static QList<QImage> grabScreens();

private:
    static QCoro::Task<QrReadResult> decodeAll(QList<QImage> pictures);

    Grab _grab;
};

} // namespace keywell
