#pragma once

#include "app_entry.h"

#include <QLibrary>
#include <QString>

namespace keywell::host {

// The application library in the "data" folder beside the program, named by the platform's
// convention (data/libapp.so, data/app.dll, data/libapp.dylib).
class AppLibrary {
public:
    explicit AppLibrary(const QString& programDir);

    // Loads the library and resolves its entry point; nullptr when either cannot be had.
    KeywellAppEntry entry();
    QString errorString() const { return _library.errorString(); }

    static QString dataDir(const QString& programDir);

private:
    QLibrary _library;
};

} // namespace keywell::host
