#pragma once

#include "scanner/camera_feed.h"

#include <QFutureWatcher>
#include <QImage>
#include <QStringList>
#include <QWidget>
#include <memory>

namespace keywell {

// The live camera picture, scaled to cover the whole widget, with every frame searched for QR
// codes off the UI thread. At most one frame is decoded at a time; frames that arrive meanwhile
// are shown but not decoded, so a slow machine drops frames rather than queueing them.
// The camera runs exactly while the widget is shown; it comes from the camera library, loaded
// the first time a view is shown (a missing library counts as no camera).
class CameraQrView : public QWidget {
    Q_OBJECT
public:
    explicit CameraQrView(QWidget* parent = nullptr);
    ~CameraQrView() override;

    // False once it is known that there is no camera, or the camera refused or failed.
    bool cameraAvailable() const { return _available; }
    // True while the camera is running.
    bool cameraActive() const;

    // Painted centred in place of the picture when the camera cannot be used (already
    // translated by the caller; empty paints nothing).
    void setUnavailableText(const QString& text);

    // Shows a picture as the latest frame and decodes it unless a decode is in flight. The
    // camera's frames arrive here; tests and other picture sources may call it directly.
    void submitFrame(const QImage& frame);

signals:
    // The codes found in one frame, in reading order; only emitted when at least one text is
    // not empty.
    void detected(QStringList texts);
    // Emitted once when the camera turns out to be missing, refused or failing.
    void unavailable();

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void startCamera();
    void stopCamera();
    void markUnavailable();
    void onDecoded();

    QFutureWatcher<QStringList> _decoding;
    QImage _picture;
    QString _unavailableText;
    bool _available = true;
    std::unique_ptr<CameraFeed> _feed;
};

} // namespace keywell
