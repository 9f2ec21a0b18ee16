#include "platform/durable_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#else
#include <QTemporaryFile>
#include <io.h>
#include <qt_windows.h>
#endif

namespace keywell {

namespace {

constexpr QFileDevice::Permissions ownerFolder = ownerOnlyFile | QFileDevice::ExeOwner;

DurableFaultHook& faultHook() {
    static DurableFaultHook hook;
    return hook;
}

int injectedFault(DurableStep step, const QString& path) {
    const DurableFaultHook& hook = faultHook();
    return hook ? hook(step, path) : 0;
}

// Takes from path every permission beyond allowed; links are not followed.
void narrowPermissions(const QFileInfo& entry, QFileDevice::Permissions allowed) {
    if (entry.isSymLink())
        return;
    const QFileDevice::Permissions current = entry.permissions();
    if ((current & ~allowed) != 0)
        QFile::setPermissions(entry.filePath(), current & allowed);
}

#ifdef Q_OS_UNIX

mode_t modeOf(QFileDevice::Permissions permissions) {
    mode_t mode = 0;
    const std::pair<QFileDevice::Permission, mode_t> bits[] = {
        {QFileDevice::ReadOwner, S_IRUSR},  {QFileDevice::WriteOwner, S_IWUSR},
        {QFileDevice::ExeOwner, S_IXUSR},   {QFileDevice::ReadGroup, S_IRGRP},
        {QFileDevice::WriteGroup, S_IWGRP}, {QFileDevice::ExeGroup, S_IXGRP},
        {QFileDevice::ReadOther, S_IROTH},  {QFileDevice::WriteOther, S_IWOTH},
        {QFileDevice::ExeOther, S_IXOTH}};
    for (const auto& [permission, bit] : bits) {
        if (permissions.testFlag(permission))
            mode |= bit;
    }
    return mode;
}

// A temporary file beside the target, removed again unless it was handed on.
class TemporaryFile {
public:
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    explicit TemporaryFile(const QByteArray& target) : _name(target + ".XXXXXX") {
        // 0600 from the moment it exists (mkostemp's own mode).
        _descriptor = ::mkostemp(_name.data(), O_CLOEXEC);
    }
    ~TemporaryFile() {
        close();
        if (!_kept)
            ::unlink(_name.constData());
    }
    bool opened() const { return _descriptor >= 0; }
    int descriptor() const { return _descriptor; }
    const QByteArray& name() const { return _name; }
    // False when the close reports a write that failed late (some file systems report there).
    bool close() {
        if (_descriptor < 0)
            return true;
        const int result = ::close(std::exchange(_descriptor, -1));
        return result == 0 || errno == EINTR;
    }
    void keep() { _kept = true; }

private:
    QByteArray _name;
    int _descriptor = -1;
    bool _kept = false;
};

// Writes all of content, however many calls the system takes; a call that writes nothing
// counts as a full disk rather than being retried for ever.
int writeAll(int descriptor, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(size));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        if (written == 0)
            return ENOSPC;
        data += written;
        size -= written;
    }
    return 0;
}

// Writes the content into the temporary file, flushes it and checks it, then closes it.
DurableWrite fillTemporary(TemporaryFile& file, const QString& path, const QByteArray& content,
                           QFileDevice::Permissions permissions) {
    if (!file.opened())
        return DurableWrite::failed(DurableStep::Create, errno);
    const mode_t mode = modeOf(permissions);
    if (mode != (S_IRUSR | S_IWUSR) && ::fchmod(file.descriptor(), mode) != 0)
        return DurableWrite::failed(DurableStep::Create, errno);

    if (const int fault = injectedFault(DurableStep::Write, path)) {
        // As a disk that fills up midway: part of the content is there, the rest is refused.
        writeAll(file.descriptor(), content.constData(), content.size() / 2);
        return DurableWrite::failed(DurableStep::Write, fault);
    }
    if (const int error = writeAll(file.descriptor(), content.constData(), content.size()))
        return DurableWrite::failed(DurableStep::Write, error);

    if (const int fault = injectedFault(DurableStep::Sync, path))
        return DurableWrite::failed(DurableStep::Sync, fault);
    if (::fsync(file.descriptor()) != 0)
        return DurableWrite::failed(DurableStep::Sync, errno);

    // The proof that the file holds the whole content: its size on disk after the flush.
    if (const int fault = injectedFault(DurableStep::Check, path))
        return DurableWrite::failed(DurableStep::Check, fault);
    struct stat status {};
    if (::fstat(file.descriptor(), &status) != 0)
        return DurableWrite::failed(DurableStep::Check, errno);
    if (status.st_size != static_cast<off_t>(content.size()))
        return DurableWrite::failed(DurableStep::Check, EIO);
    if (!file.close())
        return DurableWrite::failed(DurableStep::Check, errno);
    return DurableWrite::done();
}

// A rename is only durable once the folder entry itself reaches the disk. A failure here comes
// after the rename, when the new content is already in place and read back by everyone: the
// write is not reported as failed (the caller would then believe the old content is stored).
void flushFolderOf(const QString& path) {
    if (injectedFault(DurableStep::SyncFolder, path) != 0)
        return;
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());
    const int descriptor = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

#else

// Windows error codes are not errno values; the failure is reported as an input/output error.
int lastError() {
    return EIO;
}

DurableWrite fillTemporary(QTemporaryFile& file, const QString& path, const QByteArray& content) {
    if (!file.open())
        return DurableWrite::failed(DurableStep::Create, lastError());
    file.setPermissions(ownerOnlyFile);
    if (const int fault = injectedFault(DurableStep::Write, path)) {
        file.write(content.constData(), content.size() / 2);
        return DurableWrite::failed(DurableStep::Write, fault);
    }
    for (qsizetype done = 0; done < content.size();) {
        const qint64 written = file.write(content.constData() + done, content.size() - done);
        if (written <= 0)
            return DurableWrite::failed(DurableStep::Write, ENOSPC);
        done += written;
    }
    if (const int fault = injectedFault(DurableStep::Sync, path))
        return DurableWrite::failed(DurableStep::Sync, fault);
    if (!file.flush() || ::_commit(file.handle()) != 0)
        return DurableWrite::failed(DurableStep::Sync, ENOSPC);
    if (const int fault = injectedFault(DurableStep::Check, path))
        return DurableWrite::failed(DurableStep::Check, fault);
    file.close();
    if (QFileInfo(file.fileName()).size() != content.size())
        return DurableWrite::failed(DurableStep::Check, EIO);
    return DurableWrite::done();
}

#endif

} // namespace

QString DurableWrite::message() const {
    if (_error == 0)
        return QString();
    return QString::fromLocal8Bit(std::strerror(_error));
}

namespace {

// keepCopyDurably; flushFolder false leaves the folder's flush to a rename that follows at once.
DurableWrite keepCopy(const QString& path, const QString& copyPath, bool flushFolder) {
    if (const int fault = injectedFault(DurableStep::Create, copyPath))
        return DurableWrite::failed(DurableStep::Create, fault);
#ifdef Q_OS_UNIX
    const QByteArray source = QFile::encodeName(path);
    const QByteArray copy = QFile::encodeName(copyPath);
    for (int attempt = 0; attempt < 8; ++attempt) {
        // A free name beside the copy, then a second name of the file under it, which takes the
        // copy's name in one rename.
        QByteArray linked = copy + ".XXXXXX";
        const int descriptor = ::mkostemp(linked.data(), O_CLOEXEC);
        if (descriptor < 0)
            return DurableWrite::failed(DurableStep::Create, errno);
        ::close(descriptor);
        ::unlink(linked.constData());
        if (::link(source.constData(), linked.constData()) == 0) {
            if (const int fault = injectedFault(DurableStep::Rename, copyPath)) {
                ::unlink(linked.constData());
                return DurableWrite::failed(DurableStep::Rename, fault);
            }
            if (::rename(linked.constData(), copy.constData()) != 0) {
                const int error = errno;
                ::unlink(linked.constData());
                return DurableWrite::failed(DurableStep::Rename, error);
            }
            if (flushFolder)
                flushFolderOf(copyPath);
            return DurableWrite::done();
        }
        if (errno != EEXIST)
            break; // no second names on this file system: a copy instead
    }
#endif
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return DurableWrite::failed(DurableStep::Create, EIO);
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return DurableWrite::failed(DurableStep::Create, EIO);
    return replaceFileDurably(copyPath, content, file.permissions());
}

} // namespace

DurableWrite keepCopyDurably(const QString& path, const QString& copyPath) {
    return keepCopy(path, copyPath, true);
}

DurableWrite replaceFileDurably(const QString& path, const QByteArray& content,
                                QFileDevice::Permissions permissions, const QString& previousPath) {
    if (const int fault = injectedFault(DurableStep::Create, path))
        return DurableWrite::failed(DurableStep::Create, fault);
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(path);
    TemporaryFile file(target);
    const DurableWrite filled = fillTemporary(file, path, content, permissions);
    if (!filled)
        return filled;
    if (!previousPath.isEmpty() && QFileInfo::exists(path)) {
        if (const DurableWrite kept = keepCopy(path, previousPath, false); !kept)
            return kept;
    }
    if (const int fault = injectedFault(DurableStep::Rename, path))
        return DurableWrite::failed(DurableStep::Rename, fault);
    if (::rename(file.name().constData(), target.constData()) != 0)
        return DurableWrite::failed(DurableStep::Rename, errno);
    file.keep();
    flushFolderOf(path);
    return DurableWrite::done();
#else
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    const DurableWrite filled = fillTemporary(file, path, content);
    if (!filled)
        return filled;
    if (!previousPath.isEmpty() && QFileInfo::exists(path)) {
        if (const DurableWrite kept = keepCopy(path, previousPath, false); !kept)
            return kept;
    }
    file.setPermissions(permissions);
    if (const int fault = injectedFault(DurableStep::Rename, path))
        return DurableWrite::failed(DurableStep::Rename, fault);
    const std::wstring from = QDir::toNativeSeparators(file.fileName()).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(path).toStdWString();
    if (!::MoveFileExW(from.c_str(), to.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return DurableWrite::failed(DurableStep::Rename, EIO);
    file.setAutoRemove(false);
    return DurableWrite::done();
#endif
}

bool syncFileToDisk(QFileDevice& file) {
    if (!file.isOpen() || !file.flush())
        return false;
    if (injectedFault(DurableStep::Sync, file.fileName()) != 0)
        return false;
#ifdef Q_OS_UNIX
    const bool synced = ::fsync(file.handle()) == 0;
#else
    const bool synced = ::_commit(file.handle()) == 0;
#endif
    // Everything written so far must be in the file: a flush that reports success over a short
    // write would otherwise pass as a whole file.
    return synced && file.size() >= file.pos();
}

bool renameDurably(const QString& from, const QString& to) {
    if (injectedFault(DurableStep::Rename, to) != 0)
        return false;
#ifdef Q_OS_UNIX
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return false;
    flushFolderOf(to);
    return true;
#else
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    return ::MoveFileExW(source.c_str(), target.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
#endif
}

bool createOwnerOnlyFile(const QString& path, const QByteArray& content) {
    if (QFileInfo::exists(path) || injectedFault(DurableStep::Create, path) != 0)
        return false;
#ifdef Q_OS_UNIX
    const QByteArray target = QFile::encodeName(path);
    TemporaryFile file(target);
    if (!fillTemporary(file, path, content, ownerOnlyFile) ||
        injectedFault(DurableStep::Rename, path) != 0)
        return false;
    // A hard link fails when the name exists, so two instances racing here cannot replace each
    // other's file: the loser's temporary file is removed with its guard.
    if (::link(file.name().constData(), target.constData()) != 0)
        return false;
    flushFolderOf(path);
    return true;
#else
    QTemporaryFile file(path + QStringLiteral(".XXXXXX"));
    if (!fillTemporary(file, path, content) || injectedFault(DurableStep::Rename, path) != 0)
        return false;
    const std::wstring from = QDir::toNativeSeparators(file.fileName()).toStdWString();
    const std::wstring to = QDir::toNativeSeparators(path).toStdWString();
    // Without MOVEFILE_REPLACE_EXISTING the move fails when the name exists.
    if (!::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
        return false;
    file.setAutoRemove(false);
    return true;
#endif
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
    // Nothing is ever widened: a folder its owner made read-only stays so.
    const QFileDevice::Permissions current = folder.permissions();
    if ((current & ~ownerFolder) != 0 && !QFile::setPermissions(path, current & ownerFolder))
        return false;
    QDirIterator entries(path,
                         QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo entry = entries.fileInfo();
        narrowPermissions(entry, entry.isDir() ? ownerFolder : ownerOnlyFile);
    }
    return true;
}

bool isUnfinishedWrite(const QString& name, const QString& suffix) {
    // The six letters and digits that mkostemp and QTemporaryFile put in place of "XXXXXX".
    static const QRegularExpression temporary(QStringLiteral("^(.+)\\.[A-Za-z0-9]{6}$"));
    const QRegularExpressionMatch match = temporary.match(name);
    return match.hasMatch() && match.capturedView(1).endsWith(suffix) &&
           match.capturedLength(1) > suffix.size();
}

int removeUnfinishedWrites(const QString& folder, const QString& suffix) {
    const QDir dir(folder);
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isUnfinishedWrite(name, suffix) && QFile::remove(dir.filePath(name)))
            ++removed;
    }
    return removed;
}

void setDurableFaultHookForTests(DurableFaultHook hook) {
    faultHook() = std::move(hook);
}

} // namespace keywell
