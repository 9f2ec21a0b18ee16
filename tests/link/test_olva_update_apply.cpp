/*
 * Tests applying an update package on a POSIX system. The fixture builds an installed program, a
 * shell script that prints "old", in a folder whose name holds a quote and a blank. It also zips
 * the next build as a single folder "authenticator-2", whose program touches a "restarted" file
 * beside itself when run. SetUp saves the real process-control hooks and then replaces them: the
 * program path points at the script, quits are counted, and detached starts are recorded before
 * going to the saved real start, so the update script really runs. Each test calls _applyWindows,
 * then polls until the detached script has removed the package or left a ".log" beside it.
 * TearDown puts the saved hooks back.
 */
#include "link/olva_process_control.h"
#include "link/olva_update_apply.h"
#include "release_fixture.h"
#include "support/memory_preferences.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keywell {
namespace {

using test::readFile;
using test::writeFile;

// An installed program (a script standing for it) and a package of the next build, in folders
// whose names hold a quote and a blank.
class OlvaUpdateApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        prefs = test::installMemoryPreferences();
        // The copy must be taken before any hook is replaced, since the startDetached hook
        // delegates to it and TearDown restores it.
        saved = olvaProcessControl();
        // The apostrophe and blank make any path the script leaves unquoted break the shell
        // command.
        install = dir.filePath("it's installed");
        updates = dir.filePath("olva_updates");
        program = install + "/keywell";
        writeFile(program, "#!/bin/sh\necho old\n");
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(install + "/data/old.txt", "old");
        // The new build's program marks its own start by creating "restarted" beside it; the tests
        // look for that file, or for that word in the installed program's text to see it was
        // copied over.
        writeFile(dir.filePath("tree/authenticator-2/keywell"),
                  "#!/bin/sh\ntouch \"$(dirname \"$0\")/restarted\"\n");
        QFile::setPermissions(dir.filePath("tree/authenticator-2/keywell"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        writeFile(dir.filePath("tree/authenticator-2/data/new.txt"), "new");
        QDir().mkpath(updates);
        package = updates + "/authenticator-491543.zip";
        // The archive holds one top folder, "authenticator-2", with the program and data/new.txt
        // inside it.
        ASSERT_TRUE(test::zipFolder(dir.filePath("tree"), "authenticator-2", package));

        olvaProcessControl().programPath = [this] {
            return program;
        };
        olvaProcessControl().quit = [this] {
            ++quits;
        };
        olvaProcessControl().startDetached = [this](const QString& runner,
                                                    const QStringList& arguments) {
            // The runner and its arguments are joined with blanks, so a test can compare the whole
            // command line as one string.
            started.append(runner + ' ' + arguments.join(' '));
            return saved.startDetached(runner, arguments);
        };
    }
    void TearDown() override {
        // Without this restore, later tests would call lambdas that capture this destroyed
        // fixture.
        olvaProcessControl() = saved;
        Preferences::setInstance(nullptr);
    }

    // Waits for the detached script to finish: the package gone, or a log beside it.
    bool scriptEnded() {
        QElapsedTimer timer;
        timer.start();
        // Polls every 50 ms for at most 20 seconds, returning false on timeout so a hung script
        // fails an ASSERT instead of hanging the run.
        while (timer.elapsed() < 20'000) {
            if (!QFile::exists(package) || QFile::exists(package + ".log"))
                return true;
            QThread::msleep(50);
        }
        return false;
    }

    QTemporaryDir dir;
    test::MemoryPreferences* prefs = nullptr;
    OlvaProcessControl saved;
    QString install, updates, program, package;
    QStringList started;
    int quits = 0;
};

TEST_F(OlvaUpdateApplyTest, ScriptWaitsForTheAppThenMirrorsTheTreeAndCleansUp) {
    // The "app" is a process that ends a moment later; the script must wait for it.
    QProcess app;
    // A 0.6 second sleep stands for the running app, and the processId hook reports its id.
    app.start("sleep", {"0.6"});
    ASSERT_TRUE(app.waitForStarted());
    olvaProcessControl().processId = [&app] {
        return app.processId();
    };
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(_applyWindows(package, 491543, false));
    // Only the script is started, through /bin/sh from the updates folder, and with restart false
    // quit is never called.
    EXPECT_EQ(started, QStringList{"/bin/sh " + updates + "/authenticator_apply.sh"});
    EXPECT_EQ(prefs->integer("olva.update.tried"), 491543);
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(app.waitForFinished());
    ASSERT_TRUE(scriptEnded());
    EXPECT_GE(timer.elapsed(), 600);
    // A log means the script failed, so its text is streamed into the failure message.
    EXPECT_FALSE(QFile::exists(package + ".log")) << readFile(package + ".log").constData();
    EXPECT_TRUE(readFile(program).contains("restarted"));
    EXPECT_EQ(readFile(install + "/data/new.txt"), "new");
    EXPECT_EQ(readFile(install + "/data/old.txt"), "old"); // a mirror adds, it does not prune
    // The unpacked tree is removed once mirrored, and with restart false the new program never
    // ran.
    EXPECT_FALSE(QFileInfo::exists(updates + "/unpacked_authenticator"));
    EXPECT_FALSE(QFile::exists(install + "/restarted"));
}

TEST_F(OlvaUpdateApplyTest, RestartEndsTheAppAndTheScriptStartsTheNewProgram) {
    // An id that no running process has.
    olvaProcessControl().processId = [] {
        return qint64(999'999'999);
    }; // long gone
    ASSERT_TRUE(_applyWindows(package, 491543, true));
    // With restart true, apply asks the app to quit exactly once.
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(scriptEnded());
    QElapsedTimer timer;
    timer.start();
    // The new program is started detached by the script, so its marker can appear some time after
    // the script itself has ended; the loop waits up to 10 seconds.
    while (!QFile::exists(install + "/restarted") && timer.elapsed() < 10'000)
        QThread::msleep(50);
    EXPECT_TRUE(QFile::exists(install + "/restarted"));
}

TEST_F(OlvaUpdateApplyTest, ABrokenPackageIsLoggedAndLeavesTheInstallAsItWas) {
    olvaProcessControl().processId = [] {
        return qint64(999'999'999);
    };
    // Overwrites the valid zip with text, so unpacking fails.
    writeFile(package, "not a zip archive");
    ASSERT_TRUE(_applyWindows(package, 491543, false));
    ASSERT_TRUE(scriptEnded());
    const QByteArray log = readFile(package + ".log");
    EXPECT_TRUE(log.contains("unpack failed")) << log.constData();
    // After a failed unpack the package stays, and the installed program and data are untouched.
    EXPECT_TRUE(QFile::exists(package));
    EXPECT_EQ(readFile(program), "#!/bin/sh\necho old\n");
    EXPECT_FALSE(QFile::exists(install + "/data/new.txt"));
}

TEST_F(OlvaUpdateApplyTest, NothingIsAppliedToAFolderTheUserCannotChange) {
    // Root can write to a read-only folder, so for root the program path is placed under a folder
    // that does not exist.
    if (geteuid() == 0) {
        program = dir.filePath("missing/keywell"); // root may write anywhere: no folder at all
    } else {
        QFile::setPermissions(install, QFile::ReadOwner | QFile::ExeOwner);
    }
    // A refused apply starts nothing, quits nothing, records no tried build and writes no script.
    EXPECT_FALSE(_applyWindows(package, 491543, true));
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(prefs->integer("olva.update.tried"));
    EXPECT_FALSE(QFile::exists(updates + "/authenticator_apply.sh"));
    // Gives back write permission so QTemporaryDir can delete the tree.
    QFile::setPermissions(install, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace
} // namespace keywell
