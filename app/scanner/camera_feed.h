#pragma once

#include <QImage>
#include <functional>

namespace keywell {

// A camera as the scanner sees it: pictures in, a failure out. The Qt Multimedia side lives in
// its own library (keywell_camera) that is loaded when the first scan opens, so starting the app
// never loads Qt Multimedia and its audio and codec libraries. Only this header is shared by both
// sides: no symbol crosses between them but the library's one C entry point.
class CameraFeed {
public:
    struct Handlers {
        // Every picture the camera delivers, on the UI thread.
        std::function<void(const QImage&)> frame;
        // The camera refused or failed while running.
        std::function<void()> failed;
    };

    virtual ~CameraFeed() = default;
    // Starts the default camera; false when there is none.
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual bool active() const = 0;
};

// The camera library's entry point: a new feed owned by the caller (never null).
using CreateCameraFeed = CameraFeed* (*)(const CameraFeed::Handlers* handlers);
inline constexpr const char* createCameraFeedSymbol = "keywell_camera_feed_create";

} // namespace keywell
