#pragma once

#include <QString>

namespace keywell {

// The Windows PowerShell script that applies a downloaded package once the app has ended: waits
// up to 120 s for process id, unpacks package into work, mirrors the archive's top-level folder
// over install (robocopy), removes work and package on success, appends the time and the error
// to package + ".log" on failure, and with restart starts program again. Twelve lines, thirteen
// with restart, each ending in CR LF; every path in single quotes with inner quotes doubled.
// Written to disk after the UTF-8 byte order mark.
QString olvaApplyScript(const QString& install, const QString& program, qint64 processId,
                        bool restart, const QString& work, const QString& package);

// The same steps as a POSIX sh script for Linux, with only tools every install has (coreutils,
// unzip): files are replaced by new ones rather than rewritten in place.
QString olvaApplyShellScript(const QString& install, const QString& program, qint64 processId,
                             bool restart, const QString& work, const QString& package);

} // namespace keywell
