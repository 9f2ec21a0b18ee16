#pragma once

#include "scanner/camera_feed.h"

#include <QString>
#include <memory>

namespace keywell {

// The folder the camera library is loaded from: the folder of the module holding this code (the
// app library in "data"), unless a test set another one.
QString cameraLibraryFolder();
void setCameraLibraryFolder(const QString& folder);

// Loads the camera library once (it stays loaded) and makes a feed; null when the library or its
// entry point cannot be had, which the scanner shows as "no camera".
std::unique_ptr<CameraFeed> openCameraFeed(CameraFeed::Handlers handlers);

} // namespace keywell
