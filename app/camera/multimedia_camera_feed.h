#pragma once

#include "scanner/camera_feed.h"

#include <QMediaCaptureSession>
#include <QVideoSink>
#include <memory>

class QCamera;

namespace keywell {

// The default camera through Qt Multimedia (on Linux, GStreamer's V4L2 plug-in): its frames go
// through a video sink and reach the scanner as pictures.
class MultimediaCameraFeed final : public CameraFeed {
public:
    explicit MultimediaCameraFeed(Handlers handlers);
    ~MultimediaCameraFeed() override;

    bool start() override;
    void stop() override;
    bool active() const override;

    // Where the camera's frames go; another video source (a recorded clip) may feed it too.
    QVideoSink* videoSink() { return &_sink; }

private:
    Handlers _handlers;
    QMediaCaptureSession _session;
    QVideoSink _sink;
    std::unique_ptr<QCamera> _camera;
};

} // namespace keywell
