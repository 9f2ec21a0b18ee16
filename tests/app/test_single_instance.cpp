/*
 * Checks the guard that lets one copy of the app hold a data folder at a time. acquire claims the
 * folder and listens on a local socket whose name comes from the folder path; a later acquire on
 * the same folder returns false and asks the holder to come forward, handing over a link when one
 * is given. acquireFolder and listen split those two steps, so a second start can arrive before
 * the socket exists. Other tests cover the modes left on the folder and its files, where the
 * socket goes depending on XDG_RUNTIME_DIR, what happens when something else is at the socket's
 * path, the refusal to talk to another user's listener, and the bound and timeout on idle
 * connections.
 */
#include "platform/keystore_box.h"
#include "single_instance.h"
#include "support/await.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

using namespace keywell;

namespace {

// lstat reports a symbolic link's own mode, not its target's. A path that cannot be read gives 0,
// which fails every mode expectation below.
unsigned int modeOf(const QString& path) {
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    // Masking with 0777 drops the file type and the setuid, setgid and sticky bits, so the result
    // compares directly with 0700 or 0600.
    return status.st_mode & 0777;
}

// Starts as the app does (the folder, its lock, then the secure store writing a value) and
// gives the mode of the folder and of every file in it, by name.
QMap<QString, unsigned int> modesAfterAStart(const QString& folder) {
    // The instance holds the folder before the box writes, as at a real start. It lives until the
    // return, so whatever it keeps in the folder is still there for the walk below.
    SingleInstance instance(folder);
    EXPECT_TRUE(instance.acquire());
    KeystoreBox box(folder);
    keywell::test::await(box.write(QStringLiteral("vault.v1"), QStringLiteral("[]")));
    // The folder itself is stored under "." so callers can tell it from its entries. Every other
    // key is a path relative to the folder, such as "aside/kept.box".
    QMap<QString, unsigned int> modes{{QStringLiteral("."), modeOf(folder)}};
    // Hidden is needed to reach dot-named entries such as the .keywell.run folder. Subdirectories
    // makes nested files count too.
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
    // Four is the folder's own "." plus the three files the message names.
    EXPECT_GE(first.size(), 4) << "lock file, key file and one value expected";
    // Folders in it (the one for the socket later starts talk to) are 0700.
    for (auto it = first.begin(); it != first.end(); ++it) {
        if (it.key() != ".") {
            EXPECT_EQ(it.value(), QFileInfo(fresh + "/" + it.key()).isDir() ? 0700u : 0600u)
                << it.key().toStdString();
        }
    }

    // A folder left open by an earlier version, with files and a folder in it, is narrowed.
    const QString wide = parent.filePath("wide");
    // The files and the subfolder are made readable by group and others after they are created.
    // The start therefore has to narrow modes that already exist, including inside subfolders, not
    // just set them on creation.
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
        if (it.key() != ".") {
            EXPECT_EQ(it.value(), QFileInfo(wide + "/" + it.key()).isDir() ? 0700u : 0600u)
                << it.key().toStdString();
        }
    }
}

TEST(SingleInstance, SecondCopyOnTheSameFolderAsksTheFirstToComeForward) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activation(&first, &SingleInstance::activationRequested);

    SingleInstance second(dir.path());
    // The folder is held, so acquire fails. The first copy gets activationRequested through the
    // event loop that wait runs.
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(activation.wait(5000));

    // A different folder has its own lock and socket name, so a copy there acquires while the
    // first still holds its own.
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
    // The newline would split the one-line request, so the link is dropped. The activation still
    // arrives, and links stays at one.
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
    // -1 marks that acquire has not returned; the thread stores 1 or 0. acquire blocks on its own
    // thread, so the main thread stays free to run the event loop the first copy needs.
    std::atomic<int> secondRuns{-1};
    std::thread second([&] {
        SingleInstance copy(dir.path());
        secondRuns = copy.acquire(link) ? 1 : 0;
    });
    // After 200 ms with no listener, acquire must still be trying: it has neither taken the folder
    // nor given up.
    QTest::qWait(200);
    // Still asking rather than given up.
    EXPECT_EQ(secondRuns, -1);
    first.listen();
    EXPECT_TRUE(links.wait(5000));
    second.join();
    // 0 means the second copy saw the folder held and handed its link over instead of running.
    EXPECT_EQ(secondRuns, 0);
    ASSERT_EQ(links.count(), 1);
    EXPECT_EQ(links.first().first().toString(), link);
}

TEST(SingleInstance, ServerNameDependsOnlyOnTheFolder) {
    QTemporaryDir a;
    QTemporaryDir b;
    // A trailing slash gives the same name, so the name is taken from the folder, not from how its
    // path is spelled.
    EXPECT_EQ(SingleInstance::serverName(a.path()), SingleInstance::serverName(a.path() + "/"));
    EXPECT_NE(SingleInstance::serverName(a.path()), SingleInstance::serverName(b.path()));
}

TEST(SingleInstance, TheFolderIsFreeAgainWhenTheFirstCopyEnds) {
    QTemporaryDir dir;
    {
        // The instance is destroyed at the end of this block, which must release both the folder
        // and the socket name.
        SingleInstance first(dir.path());
        ASSERT_TRUE(first.acquire());
    }
    SingleInstance next(dir.path());
    EXPECT_TRUE(next.acquire());
}

namespace {

// Sets an environment variable for the life of the object, then puts the old value back.
class ScopedEnvironment {
public:
    // A null value unsets the variable, which is how the "none" case below runs with no
    // XDG_RUNTIME_DIR. An empty but non-null array would set it to empty instead.
    ScopedEnvironment(const char* name, const QByteArray& value)
        : _name(name), _had(qEnvironmentVariableIsSet(name)), _old(qgetenv(name)) {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // _had is what lets the destructor unset a variable that was absent before, rather than leave
    // it set to an empty value.
    ~ScopedEnvironment() {
        if (_had)
            qputenv(_name, _old);
        else
            qunsetenv(_name);
    }

private:
    const char* _name;
    bool _had;
    QByteArray _old;
};

// The warnings written while it lives.
class WarningLog {
public:
    // A message handler is a plain function pointer, so the captured lines live in a
    // function-local static. The previous handler is kept so it can be put back.
    WarningLog() { _previous = qInstallMessageHandler(&WarningLog::take); }
    ~WarningLog() {
        qInstallMessageHandler(_previous);
        // Clearing here keeps one test's warnings from counting in the next.
        lines().clear();
    }
    static QStringList& lines() {
        static QStringList taken;
        return taken;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext&, const QString& text) {
        // Only warnings are kept. Other messages are neither stored nor passed to the previous
        // handler.
        if (type == QtWarningMsg)
            lines() << text;
    }
    QtMessageHandler _previous = nullptr;
};

// A socket file with no one listening, as a copy that crashed leaves it.
bool makeStaleSocket(const QString& path) {
    // bind creates the socket file on disk. Closing without listen leaves the file with nobody
    // accepting, which is what a copy that crashed leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    // sun_path must hold the path and its terminating zero, so a path as long as the array is
    // refused. memcpy copies size() + 1 bytes to include the zero that QByteArray keeps after its
    // data.
    if (fd < 0 || encoded.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, encoded.constData(), encoded.size() + 1);
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return bound;
}

} // namespace

TEST(SingleInstance, TheSocketIsWhereOnlyTheUserCanWrite) {
    QTemporaryDir scratch;
    const QString data = scratch.filePath("data");
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("private")));
    ASSERT_TRUE(QDir().mkpath(scratch.filePath("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.filePath("private")).constData(), 0700), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(scratch.filePath("shared")).constData(), 01777), 0);
    const QString fallback = data + "/.keywell.run/socket";
    // Only the session's own 0700 runtime folder is used. A world-writable one, a relative path, a
    // missing folder or no variable each fall back to .keywell.run inside the data folder.
    const struct {
        const char* label;
        QByteArray runtime; // XDG_RUNTIME_DIR, or null for none
        QString expected;
    } cases[] = {
        {"the session's runtime folder", QFile::encodeName(scratch.filePath("private")),
         scratch.filePath("private") + "/keywell-"},
        {"none", QByteArray(), fallback},
        {"a folder others can write to", QFile::encodeName(scratch.filePath("shared")), fallback},
        {"a relative path", QByteArray("private"), fallback},
        {"a missing folder", QFile::encodeName(scratch.filePath("gone")), fallback},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ScopedEnvironment runtime("XDG_RUNTIME_DIR", c.runtime);
        SingleInstance first(data);
        ASSERT_TRUE(first.acquire());
        EXPECT_TRUE(first.isListening());
        const QString name = SingleInstance::serverName(data);
        EXPECT_TRUE(name.startsWith(c.expected)) << name.toStdString();
        struct stat status {};
        ASSERT_EQ(::lstat(QFile::encodeName(name).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        // & 077 keeps just the group and others bits of the socket's folder, which must all be
        // clear.
        EXPECT_EQ(modeOf(QFileInfo(name).absolutePath()) & 077, 0u);

        QSignalSpy activation(&first, &SingleInstance::activationRequested);
        SingleInstance second(data);
        EXPECT_FALSE(second.acquire());
        EXPECT_TRUE(activation.wait(5000));
    }
}

TEST(SingleInstance, ACopyOfAnotherUserIsSentNothing) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    ASSERT_TRUE(first.acquire());
    QSignalSpy activation(&first, &SingleInstance::activationRequested);
    QSignalSpy links(&first, &SingleInstance::linkReceived);

    // As seen from a start that expects another user behind the socket, the listener is a
    // stranger's: the link with its secret must not reach it.
    WarningLog warnings;
    SingleInstance second(dir.path());
    // The second copy now requires the listener to belong to the user given here. The running copy
    // belongs to the test's user, so the check fails and only a warning is written.
    second.expectPeerUser("4000000000");
    EXPECT_FALSE(second.acquire(QStringLiteral(
        "olvaauthenticator://open/add?uri=otpauth%3A%2F%2Ftotp%2FA%3Fsecret%3DJBSWY3DPEHPK3PXP")));
    // The 300 ms wait lets anything that was sent arrive before the spies are counted.
    QTest::qWait(300);
    EXPECT_EQ(activation.count(), 0);
    EXPECT_EQ(links.count(), 0);
    ASSERT_EQ(WarningLog::lines().size(), 1);
    EXPECT_TRUE(WarningLog::lines().constFirst().contains("nothing was sent"));
}

TEST(SingleInstance, AnOldSocketOfOursIsReplacedAndAnythingElseIsLeftAndReported) {
    const struct {
        const char* label;
        std::function<bool(const QString&)> make;
        bool listens;
    } cases[] = {
        {"a socket left by a copy that crashed", makeStaleSocket, true},
        {"a file",
         [](const QString& path) {
             QFile file(path);
             return file.open(QIODevice::WriteOnly) && file.write("kept") == 4;
         },
         false},
        {"a folder", [](const QString& path) { return QDir().mkpath(path + "/inside"); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        const QString name = SingleInstance::serverName(dir.path());
        // The parent folder is made first so the socket's path can be occupied before the first
        // start.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(name).absolutePath()));
        ASSERT_TRUE(c.make(name));
        WarningLog warnings;
        SingleInstance first(dir.path());
        // The app runs either way; only a second start's channel may be missing.
        ASSERT_TRUE(first.acquire());
        // Only a leftover socket is replaced. A file or folder at that path is left alone, and the
        // copy runs without a listener.
        EXPECT_EQ(first.isListening(), c.listens);
        if (c.listens) {
            EXPECT_TRUE(WarningLog::lines().isEmpty());
            QSignalSpy activation(&first, &SingleInstance::activationRequested);
            SingleInstance second(dir.path());
            EXPECT_FALSE(second.acquire());
            EXPECT_TRUE(activation.wait(5000));
        } else {
            ASSERT_EQ(WarningLog::lines().size(), 1);
            EXPECT_TRUE(WarningLog::lines().constFirst().contains(name));
            // What was in the way is left as it was.
            QFile file(name);
            if (file.open(QIODevice::ReadOnly))
                EXPECT_EQ(file.readAll(), "kept");
            else
                EXPECT_TRUE(QFileInfo::exists(name + "/inside"));
        }
    }
}

TEST(SingleInstance, IdleConnectionsAreClosedAndTheirNumberIsBounded) {
    QTemporaryDir dir;
    SingleInstance first(dir.path());
    // The 300 ms timeout is short enough that idle connections close within the test's waits.
    first.setRequestTimeout(300);
    ASSERT_TRUE(first.acquire());
    const QString name = SingleInstance::serverName(dir.path());
    auto connectedCount = [](const std::vector<std::unique_ptr<QLocalSocket>>& sockets) {
        return std::count_if(sockets.begin(), sockets.end(), [](const auto& socket) {
            return socket->state() == QLocalSocket::ConnectedState;
        });
    };

    // More connections than are served, none saying anything: the ones over the bound are
    // closed on arrival, the others once their time is up.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // Four connections over maxConnections are made, all silent.
    for (qsizetype i = 0; i < SingleInstance::maxConnections + 4; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(name);
        ASSERT_TRUE(idle.back()->waitForConnected(1000));
    }
    // Within 250 ms, before the 300 ms timeout, only the four over the bound should be closed, so
    // the count settles at exactly maxConnections. By 3000 ms the timeout has closed the rest.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return connectedCount(idle) == SingleInstance::maxConnections; }, 250));
    EXPECT_TRUE(QTest::qWaitFor([&] { return connectedCount(idle) == 0; }, 3000));

    // The copy still hears a real second start.
    QSignalSpy activation(&first, &SingleInstance::activationRequested);
    SingleInstance second(dir.path());
    EXPECT_FALSE(second.acquire());
    EXPECT_TRUE(activation.wait(5000));
}
