/*
 * Tests the durable-file helpers. replaceFileDurably returns a DurableWrite that converts to bool
 * and reports the failing step, errno and message. A fault hook injects an errno at a chosen step
 * for a chosen path, and a FileSizeLimit makes the system itself refuse writes with EFBIG. The
 * tests check modes, leftover temporary files, and how unfinished writes are recognised and
 * removed.
 */
#include "platform/durable_file.h"
#include "support/file_size_limit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cerrno>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace keywell;

namespace {

QByteArray contentOf(const QString& path) {
    QFile file(path);
    // A marker that differs from every expected content, so a missing file fails the comparison.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Keeps only the permission bits; a failed stat gives 0, which matches no expected mode.
unsigned modeOf(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

// Removes the fault hook however the test ends.
struct FaultHook {
    // The destructor clears the hook with an empty function, even when an ASSERT leaves the test
    // early.
    explicit FaultHook(DurableFaultHook hook) { setDurableFaultHookForTests(std::move(hook)); }
    ~FaultHook() { setDurableFaultHookForTests({}); }
};

} // namespace

TEST(DurableFile, ReplaceWritesWholeContentAndLeavesNoTemporaryFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("value");
    ASSERT_TRUE(replaceFileDurably(path, "first"));
    ASSERT_TRUE(replaceFileDurably(path, "second, longer"));
    EXPECT_EQ(contentOf(path), "second, longer");
    EXPECT_EQ(modeOf(path), 0600u);
    // Only "value" is left, so the temporary file used for each replace is gone.
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"value"});
    // A missing parent folder fails at the Create step with ENOENT.
    const DurableWrite missing = replaceFileDurably(folder.filePath("missing/value"), "x");
    EXPECT_FALSE(missing);
    EXPECT_EQ(missing.step(), DurableStep::Create);
    EXPECT_EQ(missing.error(), ENOENT);
    EXPECT_FALSE(missing.message().isEmpty());

    // Other permissions when asked (the update script is run by its owner).
    const QString script = folder.filePath("script");
    // The owner-only mode 0600 plus owner execute gives 0700.
    ASSERT_TRUE(replaceFileDurably(script, "#!/bin/sh\n", ownerOnlyFile | QFileDevice::ExeOwner));
    EXPECT_EQ(modeOf(script), 0700u);
}

// A failure at any step before the rename leaves the old content and no temporary file, and says
// so; a failure to flush the folder after the rename is no failure of the write, whose content is
// then in place.
TEST(DurableFile, AFailureAtEachStepLeavesTheOldContentAndNoTemporaryFile) {
    // Each case gives the step to fail, the errno to inject, and whether the new content ends up
    // in place anyway.
    const struct {
        DurableStep step;
        int error;
        bool written;
    } cases[] = {
        {DurableStep::Create, ENOSPC, false}, {DurableStep::Write, ENOSPC, false},
        {DurableStep::Write, EFBIG, false},   {DurableStep::Sync, EIO, false},
        {DurableStep::Check, EIO, false},     {DurableStep::Rename, EXDEV, false},
        {DurableStep::SyncFolder, EIO, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.step));
        QTemporaryDir folder;
        const QString path = folder.filePath("value");
        ASSERT_TRUE(replaceFileDurably(path, "old"));
        DurableWrite result = DurableWrite::done();
        {
            // Returning 0 means no fault, so only the chosen step on this one path fails.
            const FaultHook hook([&](DurableStep step, const QString& target) {
                return step == c.step && target == path ? c.error : 0;
            });
            // 5000 bytes, far longer than "old", so a partly written or half-renamed file would
            // show in the content check.
            result = replaceFileDurably(path, QByteArray(5000, 'n'));
        }
        EXPECT_EQ(bool(result), c.written);
        if (!c.written) {
            EXPECT_EQ(result.step(), c.step);
            EXPECT_EQ(result.error(), c.error);
        }
        EXPECT_EQ(contentOf(path), c.written ? QByteArray(5000, 'n') : QByteArray("old"));
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"value"});
        // A new file is not made either.
        const QString fresh = folder.filePath("fresh");
        {
            // This hook ignores the target, so createOwnerOnlyFile fails at the same step whatever
            // names it uses internally.
            const FaultHook hook(
                [&](DurableStep step, const QString&) { return step == c.step ? c.error : 0; });
            EXPECT_EQ(createOwnerOnlyFile(fresh, "key"), c.written);
        }
        // Only the SyncFolder case leaves the new file; an earlier failure leaves no file at all.
        EXPECT_EQ(QFileInfo::exists(fresh), c.written);
    }
}

// The real system's refusal, without root: a file size limit makes the writes past it fail with
// EFBIG, as a full disk fails them with ENOSPC.
TEST(DurableFile, AWriteThatDoesNotFitFailsAndKeepsTheOldFile) {
    QTemporaryDir folder;
    const QString path = folder.filePath("value");
    ASSERT_TRUE(replaceFileDurably(path, "old"));
    // Each size is past the 4096-byte limit, 4097 by a single byte.
    for (const qsizetype size : {4097, 6000, 100000}) {
        SCOPED_TRACE(size);
        DurableWrite result = DurableWrite::done();
        {
            // The limit is lifted when the block ends, before the checks read any files.
            const test::FileSizeLimit limit(4096);
            ASSERT_TRUE(limit.active());
            result = replaceFileDurably(path, QByteArray(size, 'n'));
        }
        EXPECT_FALSE(result);
        EXPECT_EQ(result.step(), DurableStep::Write);
        EXPECT_EQ(result.error(), EFBIG);
        EXPECT_EQ(contentOf(path), "old");
        EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"value"});
    }
    {
        // Exactly at the limit still fits.
        const test::FileSizeLimit limit(4096);
        EXPECT_TRUE(replaceFileDurably(path, QByteArray(4096, 'f')));
    }
    EXPECT_EQ(contentOf(path), QByteArray(4096, 'f'));
}

TEST(DurableFile, OwnerOnlyFileIsNeverWiderAndNeverReplaced) {
    QTemporaryDir folder;
    const QString path = folder.filePath("key");
    ASSERT_TRUE(createOwnerOnlyFile(path, "secret"));
    EXPECT_EQ(modeOf(path), 0600u);
    // A second create on an existing path fails and keeps "secret".
    EXPECT_FALSE(createOwnerOnlyFile(path, "other"));
    EXPECT_EQ(contentOf(path), "secret");
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), QStringList{"key"});
}

TEST(DurableFile, PrivateFolderIsOwnerOnly) {
    QTemporaryDir folder;
    const QString path = folder.filePath("a/b");
    ASSERT_TRUE(makePrivateFolder(path));
    EXPECT_TRUE(QFileInfo(path).isDir());
    EXPECT_EQ(modeOf(path), 0700u);
}

// As the cases show, an unfinished write is a non-empty name ending in the suffix, then a dot and
// exactly six letters or digits; five characters, "part", another suffix or an empty stem do not
// count.
TEST(DurableFile, UnfinishedWritesAreToldApartFromTheFilesTheyWereFor) {
    const struct {
        const char* name;
        bool unfinished;
    } cases[] = {
        {"6b6579.box.Ab3xZ9", true},    {"6b6579.box.aaaaaa", true},    {"6b6579.box", false},
        {"6b6579.box.part", false},     {"6b6579.box.Ab3xZ", false},    {".box.Ab3xZ9", false},
        {"6b6579.boxes.Ab3xZ9", false}, {"settings.ini.Ab3xZ9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isUnfinishedWrite(QString::fromLatin1(c.name), QStringLiteral(".box")),
                  c.unfinished)
            << c.name;

    QTemporaryDir folder;
    for (const char* name : {"6b6579.box", "6b6579.box.Ab3xZ9", "6b6579.box.000000", "other"}) {
        QFile file(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // Two of the four files, the ".Ab3xZ9" and ".000000" ones, are unfinished writes; the call
    // returns how many it removed.
    EXPECT_EQ(removeUnfinishedWrites(folder.path(), QStringLiteral(".box")), 2);
    EXPECT_EQ(QDir(folder.path()).entryList(QDir::Files), (QStringList{"6b6579.box", "other"}));
}
