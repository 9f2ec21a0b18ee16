/*
 * Loads the application library and resolves its entry point, with the load optionally started
 * early on a worker thread. entry() first waits for any load in progress, then loads the library
 * itself if it is still not loaded, so a failed early load gets one more attempt.
 */
#include "app_library.h"

#include <QDir>

namespace keywell::host {

AppLibrary::AppLibrary(const QString& programDir)
    : _library(QDir(dataDir(programDir)).filePath(QStringLiteral("app"))) {
    // The app's widgets and resources live in the library until the process ends.
    _library.setLoadHints(QLibrary::PreventUnloadHint);
}

void AppLibrary::startLoading() {
    // While a load is pending the future stays valid, so repeated calls start no second thread.
    if (!_loading.valid())
        _loading = std::async(std::launch::async, [this] { return _library.load(); });
}

KeywellAppEntry AppLibrary::entry() {
    // get() consumes the future, and its result is ignored because isLoaded decides below.
    if (_loading.valid())
        _loading.get();
    if (!_library.isLoaded() && !_library.load())
        return nullptr;
    return reinterpret_cast<KeywellAppEntry>(_library.resolve(KEYWELL_APP_ENTRY));
}

QString AppLibrary::dataDir(const QString& programDir) {
    return QDir(programDir).filePath(QStringLiteral("data"));
}

} // namespace keywell::host
