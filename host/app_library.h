#pragma once

#include "app_entry.h"

#include <QLibrary>
#include <QString>
#include <future>

namespace keywell::host {

// The application library in the "data" folder beside the program, named by the platform's
// convention (data/libapp.so, data/app.dll, data/libapp.dylib).
class AppLibrary {
public:
    explicit AppLibrary(const QString& programDir);

    // Starts loading the library on a worker thread, so that the caller can go on meanwhile.
    void startLoading();
    // Loads the library (or waits for the load started) and resolves its entry point; nullptr
    // when either cannot be had.
    KeywellAppEntry entry();
    QString errorString() const { return _library.errorString(); }

    static QString dataDir(const QString& programDir);

private:
    QLibrary _library;
    // Declared after the library: destroyed, and so waited for, before it.
    std::future<bool> _loading;
};

} // namespace keywell::host
