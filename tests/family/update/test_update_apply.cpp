#include "family/release_fixture.h"
#include "family/update/process_control.h"
#include "family/update/update_apply.h"
#include "family/update/update_folder.h"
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

// A stand-in program: answers the apply script's --check-install with 0 (or with what `check`
// says), cannot exchange folders (so the script's rename fallback runs), and on a normal start
// runs `start`.
QByteArray fakeProgram(const QByteArray& start, const QByteArray& check = "exit 0") {
    return "#!/bin/sh\ncase \"$1\" in --check-install) " + check +
           ";; --exchange-folders) exit 1;; esac\n" + start + "\n";
}

void writeProgram(const QString& path, const QByteArray& text) {
    writeFile(path, text);
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool waitUntil(const std::function<bool()>& done, int ms = 30'000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms)
            return false;
        QThread::msleep(20);
    }
    return true;
}

// An installed program and a package of the next build, in folders whose names hold a quote and
// a blank.
class OlvaUpdateApplyTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = olvaProcessControl();
        install = dir.filePath("it's installed");
        updates = dir.filePath("olva_updates");
        program = install + "/keywell";
        writeProgram(program, fakeProgram("touch \"$(dirname \"$0\")/old-started\""));
        writeFile(install + "/data/old.txt", "old");
        QDir().mkpath(updates);
        package = updates + "/authenticator-491543.zip";
        makePackage(fakeProgram("touch \"$(dirname \"$0\")/restarted\""));

        olvaProcessControl().programPath = [this] {
            return program;
        };
        olvaProcessControl().processId = [] {
            return qint64(999'999'999); // long gone
        };
        olvaProcessControl().quit = [this] {
            ++quits;
        };
        olvaProcessControl().startDetached = [this](const QString& runner,
                                                    const QStringList& arguments) {
            started.append(runner + ' ' + arguments.join(' '));
            return saved.startDetached(runner, arguments);
        };
    }
    void TearDown() override { olvaProcessControl() = saved; }

    // The package: one top-level folder with the new program (unless none) and data/new.txt,
    // plus whatever extra() adds to the tree.
    void makePackage(const std::optional<QByteArray>& newProgram,
                     const std::function<void(const QString& top)>& extra = {}) {
        QDir(dir.filePath("tree")).removeRecursively();
        QFile::remove(package);
        const QString top = dir.filePath("tree/authenticator-2");
        if (newProgram)
            writeProgram(top + "/keywell", *newProgram);
        writeFile(top + "/data/new.txt", "new");
        if (extra)
            extra(top);
        ASSERT_TRUE(test::zipFolder(dir.filePath("tree"), "authenticator-2", package));
    }

    // Waits for the detached script to finish: the package gone, or a whole line in the log
    // beside it (the shell makes the log file before it writes the line).
    bool scriptEnded() {
        return waitUntil([this] {
            return !QFile::exists(package) || readFile(package + ".log").endsWith('\n');
        });
    }
    bool installIsOld() {
        return readFile(program).contains("old-started") &&
               readFile(install + "/data/old.txt") == "old" &&
               !QFile::exists(install + "/data/new.txt");
    }
    // Nothing of the update's work is left beside the install.
    QStringList besideInstall() {
        return QDir(dir.path()).entryList({"it's installed.*"}, QDir::AllEntries | QDir::Hidden);
    }

    QTemporaryDir dir;
    test::ScopedMemoryPreferences prefs;
    OlvaProcessControl saved;
    QString install, updates, program, package;
    QStringList started;
    int quits = 0;
};

TEST_F(OlvaUpdateApplyTest, ScriptWaitsForTheAppThenSwapsTheNewTreeInAndKeepsTheOldOneAside) {
    // The "app" is a process that ends a moment later; the script must wait for it.
    QProcess app;
    app.start("sleep", {"0.6"});
    ASSERT_TRUE(app.waitForStarted());
    olvaProcessControl().processId = [&app] {
        return app.processId();
    };
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(_applyWindows(package, 491543, false));
    EXPECT_EQ(started, QStringList{"/bin/sh " + updates + "/authenticator_apply.sh"});
    EXPECT_EQ(prefs->integer("olva.update.tried"), 491543);
    EXPECT_EQ(quits, 0);
    ASSERT_TRUE(app.waitForFinished());
    ASSERT_TRUE(scriptEnded());
    EXPECT_GE(timer.elapsed(), 600);
    EXPECT_FALSE(QFile::exists(package + ".log")) << readFile(package + ".log").constData();
    EXPECT_TRUE(readFile(program).contains("restarted"));
    EXPECT_EQ(readFile(install + "/data/new.txt"), "new");
    EXPECT_EQ(readFile(install + "/data/old.txt"), "old"); // the install's own files stay
    EXPECT_FALSE(QFile::exists(install + "/restarted"));
    // The replaced tree waits beside the install until the new version has started once.
    const QString backup = olvaUpdateBackupFolder(install);
    EXPECT_EQ(besideInstall(), QStringList{QFileInfo(backup).fileName()});
    EXPECT_TRUE(readFile(backup + "/keywell").contains("old-started"));
    olvaDropUpdateBackup(program);
    EXPECT_TRUE(besideInstall().isEmpty());
}

TEST_F(OlvaUpdateApplyTest, RestartEndsTheAppAndTheScriptStartsTheNewProgram) {
    ASSERT_TRUE(_applyWindows(package, 491543, true));
    EXPECT_EQ(quits, 1);
    ASSERT_TRUE(scriptEnded());
    EXPECT_TRUE(waitUntil([this] { return QFile::exists(install + "/restarted"); }, 30'000));
}

TEST_F(OlvaUpdateApplyTest, ANewVersionThatEndsWithAFailureAtItsFirstStartGivesWayToTheOldOne) {
    makePackage(fakeProgram("exit 3"));
    ASSERT_TRUE(_applyWindows(package, 491543, true));
    ASSERT_TRUE(scriptEnded());
    ASSERT_TRUE(waitUntil([this] { return QFile::exists(install + "/old-started"); }, 30'000));
    EXPECT_TRUE(installIsOld());
    EXPECT_TRUE(readFile(package + ".log").contains("the previous one is back"));
    EXPECT_TRUE(waitUntil([this] { return besideInstall().isEmpty(); }))
        << besideInstall().join(' ').toStdString();
}

TEST_F(OlvaUpdateApplyTest, APackageThatFailsACheckIsLoggedAndLeavesTheInstallAsItWas) {
    const struct {
        const char* name;
        std::optional<QByteArray> newProgram;
        std::function<void(const QString&)> extra;
        QByteArray logged;
    } cases[] = {
        {"not an archive", {}, {}, "unpack failed"},
        {"a link to a file outside", fakeProgram(""),
         [](const QString& top) { QFile::link("/etc/passwd", top + "/data/passwd"); },
         "links in the package"},
        {"a link to a folder outside", fakeProgram(""),
         [](const QString& top) { QFile::link("/etc", top + "/etc"); }, "links in the package"},
        {"unpacks to more than 16 times its size", fakeProgram(""),
         [](const QString& top) { writeFile(top + "/data/zeros", QByteArray(8 << 20, '\0')); },
         "the package unpacks past its size limit"},
        {"no program", std::nullopt, {}, "not a complete install"},
        {"a program that does not load",
         fakeProgram("", "exit 1"),
         {},
         "the new version does not start"},
        // Loads where it was unpacked, not where it was swapped in: the old tree comes back.
        {"a program that does not load in place",
         fakeProgram("", "case \"$0\" in *update-new*) exit 0;; *) exit 1;; esac"),
         {},
         "the new version does not start; the previous one is back"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(package + ".log");
        if (QByteArray(c.name) == "not an archive")
            writeFile(package, "not a zip archive");
        else
            makePackage(c.newProgram, c.extra);
        ASSERT_TRUE(_applyWindows(package, 491543, false));
        ASSERT_TRUE(scriptEnded());
        const QByteArray log = readFile(package + ".log");
        EXPECT_TRUE(log.contains(c.logged)) << log.constData();
        EXPECT_TRUE(QFile::exists(package));
        EXPECT_TRUE(installIsOld());
        EXPECT_TRUE(besideInstall().isEmpty() ||
                    besideInstall() ==
                        QStringList{QFileInfo(olvaUpdateStagingFolder(install)).fileName()})
            << besideInstall().join(' ').toStdString();
        EXPECT_FALSE(QFile::exists("/etc/passwd.new"));
    }
}

TEST_F(OlvaUpdateApplyTest, NothingIsAppliedWhereTheUserCannotChangeTheInstallOrItsFolder) {
    if (geteuid() == 0) {
        program = dir.filePath("missing/keywell"); // root may write anywhere: no folder at all
    } else {
        // The install itself is writable, the folder that holds it is not: no swap there.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
    }
    EXPECT_FALSE(_applyWindows(package, 491543, true));
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(prefs->integer("olva.update.tried"));
    EXPECT_FALSE(QFile::exists(updates + "/authenticator_apply.sh"));
}

} // namespace
} // namespace keywell
