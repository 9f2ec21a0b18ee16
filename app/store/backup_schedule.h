#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace keywell {

// The rules of automatic backups that need no store: their file names and which old ones go.

// "olva-authenticator-YYYYMMDD-HHMMSS.oab" in UTC: sorts by age, never collides within a second.
QString automaticBackupName(const QDateTime& when);
// The time an automatic backup's name carries; none for any other file name.
std::optional<QDateTime> automaticBackupTime(const QString& fileName);

// Of the automatic backups in a folder (by file name), the ones to delete at `now`: every one
// from the last 7 days stays, then the newest of each week up to 2 months back, then the newest of
// each month; the newest 10 always stay, whatever their age. Names that are not automatic
// backups are never returned.
QStringList backupsToThin(const QStringList& fileNames, const QDateTime& now);

} // namespace keywell
