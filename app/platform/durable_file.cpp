#include "platform/durable_file.h"

#include <QDir>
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
    // QSaveFile::commit flushes and fsyncs the temporary file before the rename.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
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
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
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
    if (QFileInfo(path).isDir())
        return true;
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner);
}

} // namespace keywell
