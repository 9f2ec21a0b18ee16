// The camera library's one exported function, resolved by name by the scanner.
#include "camera/multimedia_camera_feed.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT keywell::CameraFeed*
keywell_camera_feed_create(const keywell::CameraFeed::Handlers* handlers) {
    return new keywell::MultimediaCameraFeed(handlers != nullptr ? *handlers
                                                                 : keywell::CameraFeed::Handlers{});
}
