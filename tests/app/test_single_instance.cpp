#include "platform/keystore_box.h"
#include "single_instance.h"
#include "support/await.h"

#include <QDirIterator>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace keywell;

namespace {

unsigned int modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode & 0777;
}

// Starts as the app does (the folder, its lock, then the secure store writing a value) and
// gives the mode of the folder and of every file in it, by name.
QMap<QString, unsigned int> modesAfterAStart(const QString& folder) {
    SingleInstance instance(folder);
    EXPECT_TRUE(instance.acquire());
    KeystoreBox box(folder);
    keywell::test::await(box.write(QStringLiteral("vault.v1"), QStringLiteral("[]")));
    QMap<QString, unsigned int> modes{{QStringLiteral("."), modeOf(folder)}};
    QDirIterator entries(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                         QDirIterator::Subdirectories);
    while (entries.hasNext()) {
        entries.next();
        modes.insert(QDir(folder).relativeFilePath(entries.filePath()), modeOf(entries.filePath()));
    }
    return modes;
}

} // namespace

TEST(SingleInstance, TheDataFolderAndEveryFileInItAreOwnerOnlyFromTheFirstStart) {
    QTemporaryDir parent;
    const QString fresh = parent.filePath("data");
    const auto first = modesAfterAStart(fresh);
    EXPECT_EQ(first.value("."), 0700u);
    EXPECT_GE(first.size(), 4) << "lock file, key file and one value expected";
    for (auto it = first.begin(); it != first.end(); ++it) {
        if (it.key() != ".") {
            EXPECT_EQ(it.value(), 0600u) << it.key().toStdString();
        }
    }

    // A folder left open by an earlier version, with files and a folder in it, is narrowed.
    const QString wide = parent.filePath("wide");
    ASSERT_TRUE(QDir().mkpath(wide + "/aside"));
    for (const QString& name : {QStringLiteral("old.box"), QStringLiteral("aside/kept.box")}) {
        QFile file(wide + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
        file.close();
        ASSERT_EQ(::chmod(QFile::encodeName(file.fileName()).constData(), 0644), 0);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(wide + "/aside").constData(), 0755), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(wide).constData(), 0755), 0);
    const auto narrowed = modesAfterAStart(wide);
    EXPECT_EQ(narrowed.value("."), 0700u);
    EXPECT_EQ(narrowed.value("aside"), 0700u);
    EXPECT_EQ(narrowed.value("old.box"), 0600u);
    EXPECT_EQ(narrowed.value("aside/kept.box"), 0600u);
    for (auto it = narrowed.begin(); it != narrowed.end(); ++it) {
        if (it.key() != "." && it.key() != "aside") {
            EXPECT_EQ(it.value(), 0600u) << it.key().toStdString();
        }
    }
}

TEST(SingleInstance, SecondCopyOnTheSameFolderAsksTheFirstToComeForward) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activation(&first, &SingleInstance::activationRequested);

    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(activation.wait(5000));

    QTemporaryDir otherDir;
    SingleInstance other(otherDir.path());
    EXPECT_TRUE(other.acquire());
}

TEST(SingleInstance, ASecondStartWithALinkHandsItToTheRunningCopy) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activation(&first, &SingleInstance::activationRequested);
    QSignalSpy links(&first, &SingleInstance::linkReceived);

    const QString link =
        QStringLiteral("olvaauthenticator://open/add?uri=otpauth%3A%2F%2Ftotp%2FA");
    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire(link));
    EXPECT_TRUE(links.wait(5000));
    EXPECT_EQ(activation.count(), 1);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.first().first().toString(), link);

    // A link that would break the one-line request is not passed on; the window still comes.
    SingleInstance third(dir.path());
    EXPECT_FALSE(third.acquire(QStringLiteral("olvaauthenticator://open/pair?t=a\nlink x")));
    EXPECT_TRUE(activation.wait(5000));
    EXPECT_EQ(links.count(), 1);
}

TEST(SingleInstance, ASecondStartBeforeTheFirstListensIsHeardOnceItDoes) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    // Holding the folder, its window not shown yet: no socket so far.
    ASSERT_TRUE(first.acquireFolder());
    QSignalSpy links(&first, &SingleInstance::linkReceived);

    const QString link =
        QStringLiteral("olvaauthenticator://open/add?uri=otpauth%3A%2F%2Ftotp%2FA");
    std::atomic<int> secondRuns{-1};
    std::thread second([&] {
        SingleInstance copy(dir.path());
        secondRuns = copy.acquire(link) ? 1 : 0;
    });
    QTest::qWait(200);
    // Still asking rather than given up.
    EXPECT_EQ(secondRuns, -1);
    first.listen();
    EXPECT_TRUE(links.wait(5000));
    second.join();
    EXPECT_EQ(secondRuns, 0);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.first().first().toString(), link);
}

TEST(SingleInstance, ServerNameDependsOnlyOnTheFolder) {
    QTemporaryDir a;
    QTemporaryDir b;
    EXPECT_EQ(SingleInstance::serverName(a.path()), SingleInstance::serverName(a.path() + "/"));
    EXPECT_NE(SingleInstance::serverName(a.path()), SingleInstance::serverName(b.path()));
}

TEST(SingleInstance, TheFolderIsFreeAgainWhenTheFirstCopyEnds) {
    QTemporaryDir dir;
    {
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}
