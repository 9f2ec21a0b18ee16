#pragma once

#include "family/core/profile_file.h"

#include <QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

namespace keywell {

// Where the family apps of this user keep the shared profile: on Windows "APPDATA" +
// "\TAVERO\profile.json"; elsewhere the per-user configuration folder ($XDG_CONFIG_HOME, else
// ~/.config) + "/TAVERO/profile.json". None when that folder is unknown.
std::optional<QString> olvaProfilePath();

// The shared profile; empty when the file is missing, unreadable, over the size limit or
// malformed. Never fails.
QCoro::Task<QMap<QString, QString>> loadOlvaProfile();
QMap<QString, QString> loadOlvaProfile(const QString& path);

// Writes the details as the shared profile (see writeOlvaProfile) and gives how many other family
// apps can now read them: the registry in force minus this app; 0 when writing failed. The file
// is replaced in one step and readable by this user only, so a crash or a full disk never leaves
// a cut profile behind.
QCoro::Task<int> shareOlvaProfile(QMap<QString, QString> details);
bool writeOlvaProfileFile(const QString& path, const QMap<QString, QString>& details);

} // namespace keywell
