#pragma once

#include <QString>

namespace keywell {

// The folder downloaded packages, the apply script and its work folder live in, created with its
// parents: "olva_updates" in the per-user temporary folder on Windows; elsewhere in the per-user
// cache folder with mode 0700 (never the shared /tmp, where another user could plant files).
// Empty when it cannot be made.
QString olvaUpdateFolder();

// True when the user may change the program's folder. A system-wide install that a package
// manager owns is left to that package manager: nothing is downloaded or applied for it.
bool olvaInstallFolderWritable(const QString& programPath);

} // namespace keywell
