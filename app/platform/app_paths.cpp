/*
 * Resolves the per-user folders. A set, non-empty environment variable wins and is made absolute
 * and cleaned; otherwise QStandardPaths gives the writable location.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QStandardPaths>

namespace keywell {

namespace {

QString fromEnvironmentOr(const char* variable, QStandardPaths::StandardLocation location) {
    const QString chosen = qEnvironmentVariable(variable);
    // A relative value is resolved against the working directory: "d/../x", run in /home/u, gives
    // /home/u/x.
    if (!chosen.isEmpty())
        return QDir::cleanPath(QDir(chosen).absolutePath());
    return QStandardPaths::writableLocation(location);
}

} // namespace

QString dataFolder() {
    return fromEnvironmentOr("KEYWELL_DATA_DIR", QStandardPaths::AppDataLocation);
}

QString settingsFolder() {
    return fromEnvironmentOr("KEYWELL_CONFIG_DIR", QStandardPaths::AppConfigLocation);
}

QString temporaryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::TempLocation);
}

} // namespace keywell
