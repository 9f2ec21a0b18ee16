#include "family/update/update_folder.h"

#include "platform/app_paths.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace keywell {

QString olvaUpdateFolder() {
#ifdef Q_OS_WIN
    const QString base = temporaryFolder();
#else
    const QString base = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
#endif
    if (base.isEmpty())
        return {};
    const QString folder = QDir(base).filePath(QStringLiteral("olva_updates"));
    if (!QDir().mkpath(folder))
        return {};
#ifndef Q_OS_WIN
    const QFileInfo info(folder);
    if (info.isSymLink() || !info.isDir() ||
        !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
#endif
    return folder;
}

namespace {

// On Windows the attribute checks see only the read-only flag, not the folder's access rights:
// a tree under Program Files passes them. A file made there (and removed) tells for sure.
bool canMakeFileIn(const QString& folder) {
    QTemporaryFile probe(folder + QStringLiteral("/.keywell-write-check-XXXXXX"));
    return probe.open();
}

} // namespace

bool olvaInstallFolderWritable(const QString& programPath) {
    const QFileInfo program(programPath);
    const QFileInfo folder(program.absolutePath());
    if (!program.exists() || !folder.isDir() || !folder.isWritable() || !program.isWritable())
        return false;
    // The swap renames the install folder itself: its parent must take new entries too (and a
    // drive's or the file system's root has no parent to swap it in).
    if (folder.isRoot())
        return false;
    return canMakeFileIn(folder.absoluteFilePath()) && canMakeFileIn(folder.absolutePath());
}

QString olvaUpdateStagingFolder(const QString& install) {
    return QDir::cleanPath(install) + QStringLiteral(".update-new");
}

QString olvaUpdateBackupFolder(const QString& install) {
    return QDir::cleanPath(install) + QStringLiteral(".update-old");
}

void olvaDropUpdateBackup(const QString& programPath) {
    const QString backup = olvaUpdateBackupFolder(QFileInfo(programPath).absolutePath());
    const QFileInfo info(backup);
    // Only a folder of ours: a link there is removed as a link, never followed.
    if (info.isSymLink())
        QFile::remove(backup);
    else if (info.isDir())
        QDir(backup).removeRecursively();
}

} // namespace keywell
