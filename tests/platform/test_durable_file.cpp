#include "platform/durable_file.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keywell;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

TEST(DurableFile, ReplaceWritesWholeContentAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("value");
    ASSERT_TRUE(replaceFileDurably(path, "first"));
    ASSERT_TRUE(replaceFileDurably(path, "second, longer"));
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"value"});
    EXPECT_FALSE(replaceFileDurably(folder.filePath("missing/value"), "x"));
}

TEST(DurableFile, OwnerOnlyFileIsNeverWiderAndNeverReplaced) {
    QTemporaryDir folder;
    const QString path = folder.filePath("key");
    ASSERT_TRUE(createOwnerOnlyFile(path, "secret"));
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_FALSE(createOwnerOnlyFile(path, "other"));
    EXPECT_EQ(contentOf(path), "secret");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"key"});
}

TEST(DurableFile, PrivateFolderIsOwnerOnly) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a/b");
    ASSERT_TRUE(makePrivateFolder(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}
