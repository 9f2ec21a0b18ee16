#pragma once

#include <QByteArray>
#include <QString>

namespace keywell {

// Replaces the file's content all at once: a temporary file in the same folder is written,
// flushed to disk and renamed over the old one, and the folder entry is flushed too, so that a
// crash or a power cut leaves either the old content or the new one. The file is readable and
// writable by its owner only. False on any failure; the old content is then untouched.
bool replaceFileDurably(const QString& path, const QByteArray& content);

// Creates a file that only its owner can read or write (0600 from the start, never wider), with
// the given content, written and flushed before it appears under its name. False when the file
// already exists or on any failure; an existing file is never replaced.
bool createOwnerOnlyFile(const QString& path, const QByteArray& content);

// Creates the folder (and its parents) if needed, owner-only (0700) from the start; an existing
// folder is narrowed to 0700 and every file and folder in it to 0600 and 0700 (links are left
// alone). False when the folder cannot be made or made private.
bool makePrivateFolder(const QString& path);

} // namespace keywell
