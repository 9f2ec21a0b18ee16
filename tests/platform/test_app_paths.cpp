/*
 * Checks that KEYWELL_DATA_DIR and KEYWELL_CONFIG_DIR override the folders. "data/../data2" is
 * cleaned to "data2", and a relative path is resolved against the current directory.
 */
#include "platform/app_paths.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

TEST(AppPaths, EnvironmentVariablesPointTheFoldersElsewhere) {
    QTemporaryDir folder;
    qputenv("KEYWELL_DATA_DIR", folder.filePath("data/../data2").toUtf8());
    qputenv("KEYWELL_CONFIG_DIR", "relative-config");
    EXPECT_EQ(keywell::dataFolder(), folder.filePath("data2"));
    EXPECT_EQ(keywell::settingsFolder(), QDir::current().absoluteFilePath("relative-config"));

    // Once unset, the default folders are non-empty and differ from the override.
    qunsetenv("KEYWELL_DATA_DIR");
    qunsetenv("KEYWELL_CONFIG_DIR");
    EXPECT_FALSE(keywell::dataFolder().isEmpty());
    EXPECT_FALSE(keywell::settingsFolder().isEmpty());
    EXPECT_NE(keywell::dataFolder(), folder.filePath("data2"));
    EXPECT_FALSE(keywell::temporaryFolder().isEmpty());
}
