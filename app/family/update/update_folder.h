#pragma once

#include <QString>

namespace keywell {

// The folder downloaded packages, the apply script and its work folder live in, created with its
// parents: "olva_updates" in the per-user temporary folder on Windows; elsewhere in the per-user
// cache folder with mode 0700 (never the shared /tmp, where another user could plant files).
// Empty when it cannot be made.
QString olvaUpdateFolder();

// True when the user may change the program's folder and the folder that holds it (the new tree
// is unpacked beside the install and swapped in by renames). A system-wide install that a
// package manager owns is left to that package manager: nothing is downloaded or applied for it.
bool olvaInstallFolderWritable(const QString& programPath);

// Beside the install folder: where the apply script unpacks and checks a package before it
// swaps it in ("<install>.update-new"), and where the replaced tree is kept until the new one has
// started once ("<install>.update-old").
QString olvaUpdateStagingFolder(const QString& install);
QString olvaUpdateBackupFolder(const QString& install);

// Removes the tree an update replaced, once this (new) install has started: the apply script
// that started it takes that as the sign that the new version runs.
void olvaDropUpdateBackup(const QString& programPath);

} // namespace keywell
