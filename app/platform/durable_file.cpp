#include "platform/durable_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <unistd.h>
#endif

namespace keywell {

namespace {

constexpr QFileDevice::Permissions ownerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions ownerFolder = ownerFile | QFileDevice::ExeOwner;

// Takes from path every permission beyond allowed; links are not followed.
void narrowPermissions(const QFileInfo& entry, QFileDevice::Permissions allowed) {
    if (entry.isSymLink())
        return;
    const QFileDevice::Permissions current = entry.permissions();
    if ((current & ~allowed) != 0)
        QFile::setPermissions(entry.filePath(), current & allowed);
}

// A rename is only durable once the folder entry itself reaches the disk.
void flushFolderOf(const QString& path) {
#ifdef Q_OS_UNIX
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#else
    Q_UNUSED(path);
#endif
}

} // namespace

bool replaceFileDurably(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    // QSaveFile::commit flushes and fsyncs the temporary file before the rename. The temporary
    // file is made owner-only before anything is written to it.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(ownerFile) ||
        file.write(content) != content.size() || !file.commit())
        return false;
    flushFolderOf(path);
    return true;
}

bool createOwnerOnlyFile(const QString& path, const QByteArray& content) {
    if (QFileInfo::exists(path))
        return false;
    // QTemporaryFile creates its file with owner-only permissions.
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!file.open())
        return false;
    file.setPermissions(ownerFile);
    if (file.write(content) != content.size() || !file.flush())
        return false;
#ifdef Q_OS_UNIX
    if (::fsync(file.handle()) != 0)
        return false;
#endif
        // A hard link fails when the name exists, so two instances racing here cannot replace each
        // other's file: the loser keeps its temporary file and removes it.
#ifdef Q_OS_UNIX
    const bool created = ::link(QFile::encodeName(file.fileName()).constData(),
                                QFile::encodeName(path).constData()) == 0;
#else
    file.close();
    const bool created = !QFileInfo::exists(path) && file.rename(path);
    if (created)
        file.setAutoRemove(false);
#endif
    if (created)
        flushFolderOf(path);
    return created;
}

bool makePrivateFolder(const QString& path) {
    const QFileInfo folder(path);
    if (!folder.exists()) {
        // The parents are ordinary folders; this one is owner-only from the moment it exists.
        if (!QDir().mkpath(folder.absolutePath()))
            return false;
        if (!QDir().mkdir(folder.absoluteFilePath(), ownerFolder) && !QFileInfo(path).isDir())
            return false;
    } else if (!folder.isDir()) {
        return false;
    }
    // A folder made by an earlier version, or widened since, is narrowed with all it holds.
    if (!QFile::setPermissions(path, ownerFolder))
        return false;
    QDirIterator entries(path,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        narrowPermissions(entry, entry.isDir() ? ownerFolder : ownerFile);
    }
    return true;
}

} // namespace keywell
