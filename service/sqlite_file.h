#pragma once

#include <QString>
#include <functional>

class QSqlDatabase;

namespace keywell::service {

// Opens the SQLite database of one of the service's stores under connection, creating it when
// absent; an empty path is a database in memory for this run. The file and its write-ahead log
// are the owner's alone (0600) and a folder the service creates for it is too (0700). The journal
// is a write-ahead log and every commit reaches the disk before it returns (synchronous=FULL).
// False with a reason when the file cannot be used that way, or when check (which runs before
// anything is written to the file) refuses it.
bool openSqliteFile(const QString& connection, const QString& path, QString* error,
                    const std::function<bool(QSqlDatabase&, QString*)>& check = {});

// Closes and forgets the connection (every query on it must be gone).
void closeSqliteFile(const QString& connection);

// Whether the file at path starts as an SQLite database does; an absent or empty file does not.
bool looksLikeSqlite(const QString& path);

} // namespace keywell::service
