#pragma once

#include <QString>

namespace keywell {

// The per-user folders. Each can be pointed elsewhere through an environment variable, for tests
// and for running several instances side by side:
//   KEYWELL_DATA_DIR   the data folder (the secure box's files)
//   KEYWELL_CONFIG_DIR the settings folder (the preferences file)
// Otherwise they come from QStandardPaths, so they follow the application and organisation names.
// The folders are not created here; their users create them when they first write.
QString dataFolder();
QString settingsFolder();
// The per-user temporary folder (downloads, scratch files).
QString temporaryFolder();

} // namespace keywell
