#include "scanner/camera_feed_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace keywell {

namespace {

// The library is looked up by full path only, never through the system's search path.
constexpr const char* libraryBaseName = "keywell_camera";

QString moduleFolder() {
#ifdef Q_OS_WIN
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&moduleFolder), &module))
        return {};
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    return QFileInfo(QString::fromWCharArray(path, int(length))).absolutePath();
#else
    Dl_info info{};
    if (dladdr(reinterpret_cast<const void*>(&moduleFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return {};
    return QFileInfo(QFile::decodeName(info.dli_fname)).absolutePath();
#endif
}

QString& folderOverride() {
    static QString folder;
    return folder;
}

} // namespace

QString cameraLibraryFolder() {
    if (!folderOverride().isEmpty())
        return folderOverride();
    return moduleFolder();
}

void setCameraLibraryFolder(const QString& folder) {
    folderOverride() = folder;
}

std::unique_ptr<CameraFeed> openCameraFeed(CameraFeed::Handlers handlers) {
    const QString folder = cameraLibraryFolder();
    if (folder.isEmpty())
        return nullptr;
    // Kept loaded for the rest of the run: Qt Multimedia does not take unloading well.
    static QHash<QString, CreateCameraFeed> loaded;
    CreateCameraFeed create = loaded.value(folder);
    if (create == nullptr) {
        // Destroying the handle does not unload the library.
        QLibrary library(QDir(folder).filePath(QString::fromLatin1(libraryBaseName)));
        create = reinterpret_cast<CreateCameraFeed>(library.resolve(createCameraFeedSymbol));
        if (create == nullptr)
            return nullptr;
        loaded.insert(folder, create);
    }
    return std::unique_ptr<CameraFeed>(create(&handlers));
}

} // namespace keywell
