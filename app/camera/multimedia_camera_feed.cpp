/*
 * Drives the default video input through a Qt capture session whose video sink turns each valid
 * frame into an image for the frame handler. The camera is created on the first start and reused
 * by later starts. Camera errors go to the failed handler. The destructor stops the camera and
 * detaches it from the session before the members are destroyed.
 */
#include "camera/multimedia_camera_feed.h"

#include <QCamera>
#include <QMediaDevices>
#include <QVideoFrame>

namespace keywell {

MultimediaCameraFeed::MultimediaCameraFeed(Handlers handlers) : _handlers(std::move(handlers)) {
    // The sink is the connection's context object, so the connection goes away with the sink.
    QObject::connect(&_sink, &QVideoSink::videoFrameChanged, &_sink,
                     [this](const QVideoFrame& frame) {
                         if (frame.isValid() && _handlers.frame)
                             _handlers.frame(frame.toImage());
                     });
    _session.setVideoSink(&_sink);
}

MultimediaCameraFeed::~MultimediaCameraFeed() {
    stop();
    _session.setCamera(nullptr);
}

bool MultimediaCameraFeed::start() {
    if (!_camera) {
        const QCameraDevice device = QMediaDevices::defaultVideoInput();
        if (device.isNull())
            return false;
        // A missing default input leaves _camera null, so the next start looks for a device again.
        _camera = std::make_unique<QCamera>(device);
        QObject::connect(_camera.get(), &QCamera::errorOccurred, &_sink,
                         [this](QCamera::Error error) {
                             if (error != QCamera::NoError && _handlers.failed)
                                 _handlers.failed();
                         });
        _session.setCamera(_camera.get());
    }
    _camera->start();
    return true;
}

void MultimediaCameraFeed::stop() {
    if (_camera)
        _camera->stop();
}

bool MultimediaCameraFeed::active() const {
    return _camera && _camera->isActive();
}

} // namespace keywell
