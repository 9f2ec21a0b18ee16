#pragma once

#include <QString>

class QObject;

namespace keywell {

// The apply script's file name in the update folder: "authenticator_apply.ps1" on Windows,
// "authenticator_apply.sh" elsewhere.
QString olvaApplyScriptName();

// Applies a downloaded package of build: writes the apply script beside it (the package is
// unpacked beside the install folder, see olvaUpdateStagingFolder), stores "olva.update.tried" =
// build, starts the script detached and, with restart, ends the app. Once the script has started, a
// waiting apply on close is dropped. False, with nothing started, when the program's folder is not
// writable by the user or the script cannot be written or started.
bool _applyWindows(const QString& package, qint64 build, bool restart);

// Applies the package without a restart when the app ends: when window is asked to close, or
// when the application quits without closing it (a session's end, SIGTERM, with the window
// hidden in the tray). A later call replaces the earlier listener.
void _installOnExit(QObject* window, const QString& package, qint64 build);

} // namespace keywell
