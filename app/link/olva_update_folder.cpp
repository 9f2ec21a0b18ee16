#include "link/olva_update_folder.h"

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

bool olvaInstallFolderWritable(const QString& programPath) {
    const QFileInfo program(programPath);
    const QFileInfo folder(program.absolutePath());
    if (!program.exists() || !folder.isDir() || !folder.isWritable() || !program.isWritable())
        return false;
    // On Windows those checks see only the read-only attribute, not the folder's access rights:
    // a tree under Program Files passes them. A file made there (and removed) tells for sure.
    QTemporaryFile probe(folder.absoluteFilePath() +
                         QStringLiteral("/.keywell-write-check-XXXXXX"));
    return probe.open();
}

} // namespace keywell
