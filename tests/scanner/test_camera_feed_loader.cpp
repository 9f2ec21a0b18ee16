#include "scanner/camera_feed_loader.h"

#include <QCameraDevice>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMediaDevices>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

struct FolderSet {
    explicit FolderSet(const QString& folder) { setCameraLibraryFolder(folder); }
    ~FolderSet() { setCameraLibraryFolder({}); }
};

TEST(CameraFeedLoader, LoadsTheCameraLibraryFromItsFolder) {
    const FolderSet folder(QStringLiteral(KEYWELL_CAMERA_LIBRARY_DIR));
    bool failed = false;
    std::unique_ptr<CameraFeed> feed = openCameraFeed({{}, [&] {
                                                           failed = true;
                                                       }});
    ASSERT_NE(feed, nullptr);
    EXPECT_FALSE(feed->active());
    if (QMediaDevices::videoInputs().isEmpty()) {
        EXPECT_FALSE(feed->start());
    }
    // Loaded once; a second feed comes from the same library.
    EXPECT_NE(openCameraFeed({}), nullptr);
    EXPECT_FALSE(failed);
}

TEST(CameraFeedLoader, MissingOrForeignLibraryGivesNoFeed) {
    const QTemporaryDir empty;
    {
        const FolderSet folder(empty.path());
        EXPECT_EQ(openCameraFeed({}), nullptr);
    }
    // A file of that name that is no library.
    QFile junk(QDir(empty.path()).filePath(QStringLiteral("libkeywell_camera.so")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a library");
    junk.close();
    const FolderSet folder(empty.path());
    EXPECT_EQ(openCameraFeed({}), nullptr);
}

// By default the library is looked for beside the module holding the loader: for the app that
// is "data", where the build places it; for this test program, its own folder.
TEST(CameraFeedLoader, DefaultFolderIsTheLoadingModulesFolder) {
    EXPECT_EQ(QDir(cameraLibraryFolder()), QDir(QCoreApplication::applicationDirPath()));
}

} // namespace
} // namespace keywell
