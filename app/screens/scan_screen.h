#pragma once

#include "scanner/qr_read_result.h"
#include "scanner/scan_finisher.h"
#include "scanner/screen_qr_reader.h"
#include "ui/page.h"

class QLineEdit;

namespace keywell {

class CameraQrView;

// "Scan a QR code": the camera picture filling the free space, the paste row, and the desktop's
// own ways to a code on the same machine: "Read from screen", "Open image…" and a picture pasted
// from the clipboard. Every way ends in _finish, so the scanner gives at most one result: the
// trimmed text, or — when one reading holds several codes, such as the batches of a migration
// export shown together — each distinct text in reading order, for the caller to handle one
// after another.
class ScanScreen final : public ui::Page {
    Q_OBJECT
public:
    explicit ScanScreen(QWidget* anchor);

    // How "Read from screen" captures the screens; tests put in their own pictures.
    static void setScreenGrab(ScreenQrReader::Grab grab);

    CameraQrView* camera() const { return _camera; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void _pasteClipboard();
    void _finish(const QStringList& texts);
    QCoro::Task<void> _readScreen();
    QCoro::Task<void> _openImage();
    QCoro::Task<void> _pasteImage();
    void _useReading(const QrReadResult& result);

    ScanFinisher _finisher;
    CameraQrView* _camera;
    QLineEdit* _paste;
};

} // namespace keywell
