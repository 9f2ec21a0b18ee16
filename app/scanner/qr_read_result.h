#pragma once

#include <QStringList>

namespace keywell {

// What a reading from the screens, an image file or the clipboard came to. The screen that asked
// words it for the user.
enum class QrReadStatus {
    Found,         // at least one code; texts holds them
    NoCode,        // a picture was read but holds no QR code
    NoImage,       // the clipboard holds no picture
    Unreadable,    // the file is missing or not a picture this build can read
    CaptureFailed, // the screens could not be captured (some Wayland sessions refuse)
};

struct QrReadResult {
    QrReadStatus status = QrReadStatus::NoCode;
    // Distinct texts in the order found; empty unless status is Found.
    QStringList texts;

    // Found with the distinct texts of `texts` (first occurrence kept), or NoCode for none.
    static QrReadResult fromTexts(const QStringList& texts);
};

} // namespace keywell
