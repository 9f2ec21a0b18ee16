#pragma once

#include <QString>
#include <QStringList>
#include <functional>

namespace keywell {

// What applying an update needs of the running process: its program, its id, starting a
// detached process and ending the app. The real ones by default; tests replace them.
struct OlvaProcessControl {
    std::function<QString()> programPath;
    std::function<qint64()> processId;
    // Starts program with arguments so that it outlives the app; true when it started.
    std::function<bool(const QString& program, const QStringList& arguments)> startDetached;
    // Ends the app with exit code 0.
    std::function<void()> quit;
};

OlvaProcessControl& olvaProcessControl();

} // namespace keywell
