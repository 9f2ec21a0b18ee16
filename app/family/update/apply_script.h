#pragma once

#include <QString>

namespace keywell {

// The apply scripts of a downloaded package, run once the app has ended. Both wait up to 120 s
// for process id, then make the update all or nothing:
// - unpack package into work, a folder beside install (same file system, so renames can swap);
// - check the unpacked tree: no links or other special files anywhere, no more than 16 times the
//   package's size and at most 2 GiB (stated sizes before unpacking, real ones after), its first
//   top-level folder holds the program, and that program loads its library (--check-install);
// - keep the install's own files that the package does not carry (a mirror over the install
//   kept them too), then swap the new tree in by renames; the replaced tree stays beside the
//   install as "<install>.update-old" until the new version has started once;
// - a new program that does not load in place goes back to the old tree at once; with restart,
//   one that ends with a failure before it has started goes back too, and the old one starts.
// On success work and package are removed; a failure appends the time and the reason to
// package + ".log" and leaves the install as it was.
//
// The Windows PowerShell form: lines end in CR LF, every path in single quotes with inner
// quotes doubled, written to disk after the UTF-8 byte order mark. The first three lines, the
// "try {" line, the final clean-up line, the catch line and the restart's "Start-Process
// -FilePath $exe" keep their place in the script.
QString olvaApplyScript(const QString& install, const QString& program, qint64 processId,
                        bool restart, const QString& work, const QString& package);

// The same steps as a POSIX sh script for Linux, with only tools every install has (coreutils,
// findutils, unzip): the swap is one rename exchange done by the installed program
// (--exchange-folders), so the install folder is never missing, even for a moment.
QString olvaApplyShellScript(const QString& install, const QString& program, qint64 processId,
                             bool restart, const QString& work, const QString& package);

} // namespace keywell
