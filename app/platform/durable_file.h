#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <functional>

namespace keywell {

// The steps of a durable write, in the order they happen.
enum class DurableStep {
    Create,     // the temporary file beside the target
    Write,      // the content, in as many writes as the system needs
    Sync,       // the temporary file's data and size to the disk
    Check,      // the temporary file holds exactly the content
    Rename,     // the temporary file takes the target's name
    SyncFolder, // the folder entry to the disk
};

// What a durable write came to: true when the whole content is on disk under the target's name.
// A failure names the step and the system's error; the old file is then as it was.
class DurableWrite {
public:
    static DurableWrite done() { return DurableWrite(); }
    static DurableWrite failed(DurableStep step, int error) { return DurableWrite(step, error); }

    explicit operator bool() const { return _error == 0; }
    DurableStep step() const { return _step; }
    // The system's error number (errno), 0 when the write succeeded.
    int error() const { return _error; }
    // The system's own words for the error, for logs and developer messages; empty when done.
    QString message() const;

private:
    DurableWrite() = default;
    DurableWrite(DurableStep step, int error) : _step(step), _error(error) {}

    DurableStep _step = DurableStep::Create;
    int _error = 0;
};

constexpr QFileDevice::Permissions ownerOnlyFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Replaces the file's content all at once: a temporary file "<name>.XXXXXX" in the same folder
// is written with every return value checked, flushed to disk, checked to hold the whole content,
// renamed over the old file, and the folder entry is flushed too. A crash, a power cut or a full
// disk leaves either the old content or the new one, never a mix and never a short file; on any
// failure the temporary file is removed and the old file is untouched. The file gets the given
// permissions (owner-only by default) from the moment it exists. Never waits on anything but
// the system calls themselves.
//
// With previousPath, the content the file held until now (if any) is kept under that name,
// replacing an older copy at once, before the new content takes its place: a second name of the
// same file where the file system allows it (nothing is copied), else a copy. A copy that cannot
// be kept fails the write, with the old file untouched.
DurableWrite replaceFileDurably(const QString& path, const QByteArray& content,
                                QFileDevice::Permissions permissions = ownerOnlyFile,
                                const QString& previousPath = QString());

// Gives copyPath the content of the file at path, durably and at once: a second name of the same
// file where the file system allows it, else a copy through replaceFileDurably. The file at path
// is not touched.
DurableWrite keepCopyDurably(const QString& path, const QString& copyPath);

// Flushes what was written to an open file (its data and size) to the disk and checks that the
// file holds all of it; false on failure.
// For files written piece by piece (downloads) before they are put in place with renameDurably.
bool syncFileToDisk(QFileDevice& file);

// Gives the file at from the name to in one step, replacing any file there, and flushes the
// folder entry; on failure nothing is renamed.
bool renameDurably(const QString& from, const QString& to);

// Creates a file that only its owner can read or write (0600 from the start, never wider), with
// the given content, written and flushed before it appears under its name. False when the file
// already exists or on any failure; an existing file is never replaced.
bool createOwnerOnlyFile(const QString& path, const QByteArray& content);

// Creates the folder (and its parents) if needed, owner-only (0700) from the start; an existing
// folder is narrowed to 0700 and every file and folder in it to 0600 and 0700 (links are left
// alone). False when the folder cannot be made or made private.
bool makePrivateFolder(const QString& path);

// Whether name is a temporary file that replaceFileDurably or createOwnerOnlyFile made for a
// file whose name ends with suffix ("<...suffix>.XXXXXX"): left behind only by a write that
// never finished (a kill, a power cut).
bool isUnfinishedWrite(const QString& name, const QString& suffix);
// Removes from folder the temporary files of unfinished writes of files ending with suffix; they
// may hold older or deleted values. Gives how many were removed.
int removeUnfinishedWrites(const QString& folder, const QString& suffix);

// Tests only: called before each step of every durable write with the target's path; a non-zero
// errno makes that step fail as the system would (a failing Write step first writes half of the
// content, as a disk that fills up does). An empty function removes the hook.
using DurableFaultHook = std::function<int(DurableStep step, const QString& path)>;
void setDurableFaultHookForTests(DurableFaultHook hook);

} // namespace keywell
