#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <tuple>

namespace {

QProcessEnvironment environment(const QString& dataDir) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("KEYWELL_DATA_DIR", dataDir);
    env.insert("KEYWELL_CONFIG_DIR", dataDir + "/config");
    return env;
}

// Ends a running copy as a session does, so it removes its single-instance socket; a killed
// copy would leave that socket in the temporary folder. Killed only if it does not end.
void endCopy(QProcess& process) {
    process.terminate();
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished();
    }
}

} // namespace

TEST(HostProcess, EndsWithCodeOneWhenTheLibraryIsMissing) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("keywell");
    ASSERT_TRUE(QFile::copy(KEYWELL_PROGRAM, copy));
    QFile::setPermissions(copy, QFile::permissions(KEYWELL_PROGRAM));
    QProcess process;
    process.setProcessEnvironment(environment(dir.filePath("data-folder")));
    process.start(copy, {});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
}

TEST(HostProcess, CheckInstallTellsWhetherTheLibraryLoadsWithoutShowingAnything) {
    QTemporaryDir dir;
    const QString copy = dir.filePath("keywell");
    ASSERT_TRUE(QFile::copy(KEYWELL_PROGRAM, copy));
    QFile::setPermissions(copy, QFile::permissions(KEYWELL_PROGRAM));
    ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
    // A library cut short, as an interrupted copy leaves it, then the whole one. Cut to its first
    // page: half of an optimised build's library with line tables is mostly those tables, and the
    // loadable part before them still loads.
    QFile whole(QFileInfo(KEYWELL_PROGRAM).absolutePath() + "/data/libapp.so");
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    // The cut-short one fails its load, or the loader dies of it (SIGBUS): either way not 0.
    for (const auto& [name, content, loads] :
         {std::tuple{"cut short", bytes.left(4096), false}, std::tuple{"whole", bytes, true}}) {
        SCOPED_TRACE(name);
        QFile library(dir.filePath("data/libapp.so"));
        ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
        library.write(content);
        library.close();
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove("DISPLAY");
        env.remove("WAYLAND_DISPLAY");
        process.setProcessEnvironment(env);
        process.start(copy, {"--check-install"});
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0, loads)
            << process.readAllStandardError().constData();
    }
}

TEST(HostProcess, ExchangeFoldersSwapsTwoNamesOrChangesNothing) {
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath("old/data") && QDir(dir.path()).mkpath("new/data/extra"));
    const auto exchange = [&](const QString& a, const QString& b) {
        QProcess process;
        process.start(KEYWELL_PROGRAM, {"--exchange-folders", a, b});
        return process.waitForFinished(20000) ? process.exitCode() : -1;
    };
    EXPECT_EQ(exchange(dir.filePath("new"), dir.filePath("old")), 0);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("old/data/extra")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("new/data/extra")));
    EXPECT_EQ(exchange(dir.filePath("new"), dir.filePath("missing")), 1);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("new/data")));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("missing")));
}

TEST(HostProcess, EndsWithCodeOneWhenTheStartFails) {
    // Failing before the entry point returns (no event loop yet) and failing inside the loop.
    for (const char* when : {"at-once", "later"}) {
        SCOPED_TRACE(when);
        QTemporaryDir dir;
        const QString copy = dir.filePath("keywell");
        ASSERT_TRUE(QFile::copy(KEYWELL_PROGRAM, copy));
        QFile::setPermissions(copy, QFile::permissions(KEYWELL_PROGRAM));
        ASSERT_TRUE(QDir(dir.path()).mkdir("data"));
        ASSERT_TRUE(QFile::copy(KEYWELL_FAILING_APP, dir.filePath("data/libapp.so")));
        QProcess process;
        QProcessEnvironment env = environment(dir.filePath("data-folder"));
        env.insert("KEYWELL_TEST_FAIL", when);
        process.setProcessEnvironment(env);
        process.start(copy, {});
        const bool ended = process.waitForFinished(20000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended) << "the program kept running after its start failed";
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 1);
    }
}

TEST(HostProcess, SecondStartOnTheSameDataFolderLeavesTheFirstRunning) {
    QTemporaryDir dir;
    const QProcessEnvironment env = environment(dir.filePath("data-folder"));
    QProcess first;
    first.setProcessEnvironment(env);
    first.start(KEYWELL_PROGRAM, {});
    ASSERT_TRUE(first.waitForStarted(10000));
    // Wait until the first copy holds the folder.
    const QString lock = dir.filePath("data-folder/.keywell.lock");
    for (int i = 0; i < 200 && !QFile::exists(lock); ++i)
        QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(lock));

    QProcess second;
    second.setProcessEnvironment(env);
    second.start(KEYWELL_PROGRAM, {});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.state(), QProcess::Running);

    // A different data folder is a different copy.
    QProcess other;
    other.setProcessEnvironment(environment(dir.filePath("other-folder")));
    other.start(KEYWELL_PROGRAM, {});
    EXPECT_FALSE(other.waitForFinished(1500));
    endCopy(other);
    endCopy(first);
}

TEST(HostProcess, SigtermEndsTheRunNormallyThroughTheEventLoop) {
    // Right after start-up (window perhaps not shown yet) and later: either way the run ends
    // with code 0 rather than by the signal.
    for (const int wait : {0, 1500}) {
        SCOPED_TRACE(wait);
        QTemporaryDir dir;
        QProcess process;
        process.setProcessEnvironment(environment(dir.filePath("data-folder")));
        process.start(KEYWELL_PROGRAM, {});
        ASSERT_TRUE(process.waitForStarted(10000));
        const QString lock = dir.filePath("data-folder/.keywell.lock");
        for (int i = 0; i < 200 && !QFile::exists(lock); ++i)
            QThread::msleep(50);
        ASSERT_TRUE(QFile::exists(lock));
        QThread::msleep(wait);
        process.terminate();
        const bool ended = process.waitForFinished(10000);
        if (!ended) {
            process.kill();
            process.waitForFinished();
        }
        ASSERT_TRUE(ended);
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
    }
}

TEST(HostProcess, VersionNamesTheProductItsVersionTheBuildAndItsDate) {
    QProcess process;
    process.start(KEYWELL_PROGRAM, {"--version"});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_EQ(process.readAllStandardOutput(),
              "TAVERO Authenticator 1.0.0 build 491542 (08-12-2026)\n");
}
