#pragma once

#include "scanner/qr_read_result.h"

#include <QCoroTask>
#include <QImage>
#include <QString>

namespace keywell {

// Reads QR codes from a picture the user chose: an image file or the picture on the clipboard.
// Reading and decoding run on a worker thread so the window stays live.
class ImageQrReader {
public:
    // The file name patterns offered by the open dialog.
    static QStringList filePatterns();

    // Found, NoCode, or Unreadable when the file is missing or not a picture.
    static QCoro::Task<QrReadResult> readFile(QString path);
    // Found, NoCode, or NoImage when the clipboard holds no picture. Call on the UI thread.
    static QCoro::Task<QrReadResult> readClipboard();
    // Found or NoCode (NoImage for a null picture).
    static QCoro::Task<QrReadResult> readImage(QImage image);
};

} // namespace keywell
