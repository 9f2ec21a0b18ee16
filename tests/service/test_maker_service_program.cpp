// The maker-service program itself: its command line, its address check and its state database,
// which must keep every answer it acknowledged through a kill and refuse what a full disk cannot
// take.
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "platform/maker_web_service.h"
#include "support/await.h"

#include <QCoroProcess>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <iostream>
#include <random>
#include <sys/resource.h>
#include <unistd.h>

namespace keywell {
namespace {

using namespace std::chrono_literals;
using test::await;

// A running maker-service; its address is read from the line it prints when it listens.
class Program {
public:
    // fileSizeLimit: the largest file the program may write (a full disk without root).
    explicit Program(const QStringList& arguments, rlim_t fileSizeLimit = RLIM_INFINITY) {
        // The child process is changed after fork and before exec, and only when a limit is asked
        // for.
        if (fileSizeLimit != RLIM_INFINITY)
            _process.setChildProcessModifier([fileSizeLimit] {
                // Ignoring SIGXFSZ makes a write past the limit fail with an error the program can
                // report, instead of the signal ending it.
                std::signal(SIGXFSZ, SIG_IGN);
                // Reads the current limits first, so only the soft limit changes and the hard one
                // stays as it was.
                rlimit limit{};
                ::getrlimit(RLIMIT_FSIZE, &limit);
                limit.rlim_cur = fileSizeLimit;
                ::setrlimit(RLIMIT_FSIZE, &limit);
            });
        // MAKER_SERVICE_PROGRAM is the path of the built program, given at compile time.
        _process.start(QStringLiteral(MAKER_SERVICE_PROGRAM), arguments);
        // Waits up to 20 s for the first full line of output, stopping early if the program exits,
        // as it does on bad arguments.
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!_output.contains('\n') && std::chrono::steady_clock::now() < deadline &&
               _process.state() != QProcess::NotRunning) {
            // Short waits make the loop check the deadline and the exit every 200 ms.
            _process.waitForReadyRead(200);
            _output += _process.readAllStandardOutput();
        }
        // url stays empty when no line matched; every test checks this before using it.
        const auto match = QRegularExpression("listening on (\\S+)").match(_output);
        if (match.hasMatch())
            url = match.captured(1);
    }
    // Destruction kills the program, so a Program leaving scope ends like a crash, never with a
    // clean shutdown.
    ~Program() { kill(); }

    // SIGKILL: the program ends at once, wherever it is.
    void kill() {
        _process.kill();
        // Waits for the exit, so the next Program on the same state file starts only after this
        // one is gone.
        _process.waitForFinished(5000);
    }

    QString url;

private:
    QProcess _process;
    QString _output;
};

// These three helpers give an empty or zero value when a post has no parsed reply, so a refused
// connection after a kill reads as status 0.
QString tokenFrom(const WebPostResult& made) {
    return made.reply ? QString::fromStdString(made.reply->value("token", std::string()))
                      : QString();
}

int statusOf(const WebPostResult& result) {
    return result.reply ? result.reply->value("_status", 0) : 0;
}

std::string text(const WebPostResult& result, const char* key) {
    return result.reply ? result.reply->value(key, std::string()) : std::string();
}

// A paired device as the app is one: its key pair and the signed requests it sends.
struct Device {
    // Each Device makes its own key pair; id stays empty until a pairing reply names the device.
    crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    QString id;

    // An Ed25519 signature over the UTF-8 text, encoded in base64.
    std::string sign(const QString& signedText) const {
        return crypto::base64Encode(crypto::ed25519Sign(keys.seed, signedText.toUtf8()))
            .toStdString();
    }
    // The server checks the signature over "pair|" plus the token against the public key sent with
    // it.
    nlohmann::ordered_json pairBody(const QString& token) const {
        return {{"token", token.toStdString()},
                {"name", "Phone"},
                {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
                {"sig", sign("pair|" + token)}};
    }
    // The signed text is the action, the device id, the extras and the time in milliseconds,
    // joined by "|". For example, a pending query by device "d1" at ts 5 signs "pending|d1|5". The
    // body carries device and ts so the server can rebuild that text.
    nlohmann::ordered_json envelope(const QString& action, const QStringList& extras) const {
        const qint64 ts = QDateTime::currentMSecsSinceEpoch();
        const QString signedText =
            (QStringList{action, id} + extras + QStringList{QString::number(ts)}).join('|');
        return {{"device", id.toStdString()}, {"ts", ts}, {"sig", sign(signedText)}};
    }
    // Signs "respond|id|challenge|approve|number|ts" and repeats the challenge, decision and pick
    // in the body, with the pick as a string.
    nlohmann::ordered_json approval(const QString& challenge, int number) const {
        nlohmann::ordered_json body =
            envelope("respond", {challenge, "approve", QString::number(number)});
        body["challenge"] = challenge.toStdString();
        body["decision"] = "approve";
        body["pick"] = QString::number(number).toStdString();
        return body;
    }
};

// The challenges of the device's user that its "pending" query lists; none when it fails.
std::optional<QSet<QString>> pendingOf(const QString& url, const Device& device) {
    const WebPostResult reply = await(
        MakerWebService::post(url + "/api/v1/authn/pending", device.envelope("pending", {}), 10s));
    // Any other status, including 0 for no reply, counts as a failed query.
    if (statusOf(reply) != 200)
        return std::nullopt;
    QSet<QString> challenges;
    for (const auto& request : (*reply.reply)["requests"])
        challenges.insert(QString::fromStdString(request["challenge"].get<std::string>()));
    return challenges;
}

// The status text of a demo sign-in, or an empty string when the page is missing, is not 200, or
// is not a JSON object.
QString signInStatus(const QString& url, const QString& challenge) {
    const auto page = await(MakerWebService::get(url + "/demo/api/signin/" + challenge, 10s));
    if (!page || page->status != 200)
        return QString();
    // allow_exceptions false makes a bad body give a discarded value instead of throwing; that
    // value is not an object, so the result is empty.
    const auto json = nlohmann::json::parse(page->body.toStdString(), nullptr, false);
    return json.is_object() ? QString::fromStdString(json.value("status", std::string()))
                            : QString();
}

// Clears the bits Qt reports for the current user, keeping those for owner, group and others.
// Compared with ReadOwner | WriteOwner, this demands owner read and write and nothing for anyone
// else.
QFile::Permissions ownerBits(const QString& path) {
    return QFile::permissions(path) & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser);
}

// Each argument list must make the program exit with code 2 and a message starting "maker-service:
// ": a wildcard address, text that is no address, and a port above 65535.
TEST(MakerServiceProgram, RefusesAddressesOtherMachinesCanReachUnlessTold) {
    for (const QStringList& arguments :
         {QStringList{"--listen", "0.0.0.0:0"}, QStringList{"--listen", "nonsense"},
          QStringList{"--listen", "127.0.0.1:99999"}}) {
        QProcess process;
        process.start(QStringLiteral(MAKER_SERVICE_PROGRAM), arguments);
        ASSERT_TRUE(process.waitForFinished(20000));
        EXPECT_EQ(process.exitCode(), 2) << arguments.join(' ').toStdString();
        EXPECT_TRUE(process.readAllStandardError().startsWith("maker-service: "));
    }
}

TEST(MakerServiceProgram, KeepsItsStateAcrossARestart) {
    QTemporaryDir dir;
    // The "private" folder does not exist yet, so the program must create it; its permissions are
    // checked below.
    const QString state = dir.filePath("private/state.sqlite");
    const QStringList arguments{"--listen", "127.0.0.1:0", "--data", dir.path(), "--state", state};
    QString token;
    {
        // The first program lives only in this block and is killed when the block ends.
        Program first(arguments);
        ASSERT_FALSE(first.url.isEmpty());
        token = tokenFrom(await(
            MakerWebService::post(first.url + "/demo/api/pairing", {{"username", "alice"}}, 10s)));
        ASSERT_FALSE(token.isEmpty());
        const auto page = await(MakerWebService::get(first.url + "/demo/pair.html", 10s));
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->body.contains("pair-form"));
        EXPECT_FALSE(page->header("Date").isEmpty());
    } // killed, as a crash would end it
    // The same arguments point the second program at the same state file.
    Program second(arguments);
    ASSERT_FALSE(second.url.isEmpty());
    // The token made before the restart still pairs.
    const crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    const WebPostResult reply = await(MakerWebService::post(
        second.url + "/api/v1/authn/pair",
        {{"token", token.toStdString()},
         {"name", "Phone"},
         {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
         {"sig", crypto::base64Encode(crypto::ed25519Sign(keys.seed, "pair|" + token.toUtf8()))
                     .toStdString()}},
        10s));
    ASSERT_TRUE(reply.reply);
    EXPECT_EQ(reply.reply->value("_status", 0), 200);
    EXPECT_EQ(reply.reply->value("username", std::string()), "alice");

    // The state and the support tickets are the owner's alone, in a folder that is too.
    const QFile::Permissions file = QFile::ReadOwner | QFile::WriteOwner;
    // The database, its WAL and shared-memory files, the tickets database and its WAL must all
    // exist, and must be readable and writable by the owner alone.
    for (const QString& path :
         {state, state + "-wal", state + "-shm", dir.filePath("private/state-tickets.sqlite"),
          dir.filePath("private/state-tickets.sqlite-wal")}) {
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
        EXPECT_EQ(ownerBits(path), file) << path.toStdString();
    }
    // A folder needs its execute bit to be entered, so the owner gets read, write and execute.
    EXPECT_EQ(ownerBits(dir.filePath("private")), file | QFile::ExeOwner);
}

// SIGKILL at random moments while clients pair, start sign-ins and approve them: after each
// restart, everything the service acknowledged is there.
TEST(MakerServiceProgram, EveryAcknowledgedChangeSurvivesAKill) {
    QTemporaryDir dir;
    const QStringList arguments{"--listen", "127.0.0.1:0", "--state", dir.filePath("state.sqlite")};
    // Shared by every worker. The workers resume one at a time on this thread's event loop, so the
    // entries need no lock.
    struct Ledger {
        QStringList tokens;                 // acknowledged, kept for after the restart
        QList<Device> devices;              // acknowledged pairings
        QHash<QString, QString> challenges; // acknowledged: id to "pending" or "approved"
        QSet<QString> answering;            // approvals sent, not acknowledged
        // Count of successful replies across all rounds, checked at the end.
        int acknowledged = 0;
    } ledger;
    // One worker's loop: it makes a spare pairing link whose token is kept for after the restart,
    // then a second link that a new device pairs with at once, then three sign-ins, each approved
    // by that device. The first non-200 reply, normally caused by the kill, ends the worker; a
    // step is recorded only after its reply was 200.
    const auto work = [&ledger](QString url, QString user) -> QCoro::Task<void> {
        for (;;) {
            auto keeping = MakerWebService::post(url + "/demo/api/pairing",
                                                 {{"username", user.toStdString()}}, 5s);
            const WebPostResult kept = co_await keeping;
            if (statusOf(kept) != 200)
                co_return;
            ++ledger.acknowledged;
            ledger.tokens.append(tokenFrom(kept));
            auto asking = MakerWebService::post(url + "/demo/api/pairing",
                                                {{"username", user.toStdString()}}, 5s);
            const WebPostResult made = co_await asking;
            if (statusOf(made) != 200)
                co_return;
            ++ledger.acknowledged;
            Device device;
            auto pairing = MakerWebService::post(url + "/api/v1/authn/pair",
                                                 device.pairBody(tokenFrom(made)), 5s);
            const WebPostResult paired = co_await pairing;
            if (statusOf(paired) != 200)
                co_return;
            ++ledger.acknowledged;
            device.id = QString::fromStdString(text(paired, "device"));
            ledger.devices.append(device);
            for (int i = 0; i < 3; ++i) {
                auto starting = MakerWebService::post(url + "/demo/api/signin",
                                                      {{"username", user.toStdString()}}, 5s);
                const WebPostResult started = co_await starting;
                if (statusOf(started) != 200)
                    co_return;
                ++ledger.acknowledged;
                const QString challenge = QString::fromStdString(text(started, "challenge"));
                // Recorded as pending before the approval goes out, and marked as in flight until
                // the approval is acknowledged.
                ledger.challenges.insert(challenge, "pending");
                ledger.answering.insert(challenge);
                auto answering = MakerWebService::post(
                    url + "/api/v1/authn/respond",
                    device.approval(challenge, started.reply->value("number", 0)), 5s);
                const WebPostResult answered = co_await answering;
                if (statusOf(answered) != 200)
                    co_return;
                ++ledger.acknowledged;
                // insert replaces the earlier "pending" for the same challenge.
                ledger.challenges.insert(challenge, "approved");
                ledger.answering.remove(challenge);
            }
        }
    };

    // A new seed on each run, so the kill moments differ between runs.
    std::mt19937 random(std::random_device{}());
    // Six rounds. The ledger carries over, so each restart also checks everything acknowledged in
    // earlier rounds.
    for (int kill = 0; kill < 6; ++kill) {
        Program service(arguments);
        ASSERT_FALSE(service.url.isEmpty());
        std::vector<QCoro::Task<void>> workers;
        // Four workers per round, each with its own user named by round and worker, such as
        // "user-2-3".
        for (int w = 0; w < 4; ++w)
            workers.push_back(work(service.url, QStringLiteral("user-%1-%2").arg(kill).arg(w)));
        QEventLoop loop;
        // The kill comes at a random moment between 100 and 700 ms into the round, while requests
        // are in flight.
        QTimer::singleShot(std::uniform_int_distribution(100, 700)(random), &loop,
                           &QEventLoop::quit);
        loop.exec();
        // After the kill, awaiting the workers lets each one see its failing request and return
        // before the restart.
        service.kill();
        for (auto& worker : workers)
            await(std::move(worker));

        Program restarted(arguments);
        ASSERT_FALSE(restarted.url.isEmpty());
        // A 200 for a signed pending query shows that the restarted service still knows the device
        // and its key.
        for (const Device& device : ledger.devices)
            EXPECT_TRUE(pendingOf(restarted.url, device)) << "device " << device.id.toStdString();
        for (auto it = ledger.challenges.cbegin(); it != ledger.challenges.cend(); ++it) {
            const QString status = signInStatus(restarted.url, it.key());
            const bool maybeAnswered = ledger.answering.contains(it.key());
            // A challenge whose approval was sent but not acknowledged may be found either pending
            // or approved. Every other challenge must show exactly what was acknowledged.
            EXPECT_TRUE(status == it.value() || (maybeAnswered && status == "approved"))
                << it.key().toStdString() << " acknowledged " << it.value().toStdString()
                << ", found " << status.toStdString();
        }
        // exchange empties the list, so each spare token is paired only once, and its new device
        // joins the ledger for the checks in later rounds.
        for (const QString& token : std::exchange(ledger.tokens, {})) {
            Device device;
            const WebPostResult paired = await(MakerWebService::post(
                restarted.url + "/api/v1/authn/pair", device.pairBody(token), 10s));
            ASSERT_EQ(statusOf(paired), 200) << "token " << token.toStdString();
            device.id = QString::fromStdString(text(paired, "device"));
            ledger.devices.append(device);
        }
    }
    // More than 20 successes across the rounds shows that the kills came after real work was done.
    EXPECT_GT(ledger.acknowledged, 20);
}

// Mounts a small memory file system for the test's life (root only; CI runs as root).
class SmallDisk {
public:
    // Mounts only when the effective user id is 0 and the mount command succeeds: a 1 MiB memory
    // file system, open to the owner only, over the given folder.
    explicit SmallDisk(const QString& where) : _where(where) {
        _mounted = ::geteuid() == 0 &&
                   QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=1m,mode=0700",
                                               "keywell-small-disk", where}) == 0;
    }
    // Unmounts only what this object mounted.
    ~SmallDisk() {
        if (_mounted)
            QProcess::execute("umount", {_where});
    }
    bool mounted() const { return _mounted; }

    // Fills what is left with a file, until the system refuses.
    void fill() {
        // Writes 4 KiB blocks until a write comes up short or a flush fails, which leaves the file
        // system with no room.
        QFile filler(QDir(_where).filePath("filler"));
        if (!filler.open(QIODevice::WriteOnly))
            return;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
    }
    // Frees the space again. When fill never ran, there is no filler file to remove.
    void makeRoom() { QFile::remove(QDir(_where).filePath("filler")); }

private:
    QString _where;
    bool _mounted = false;
};

// A disk that fills up: every change from then on is refused with 503, what the service shows is
// what it stored, and a restart with room again finds exactly what was acknowledged.
TEST(MakerServiceProgram, AFullDiskIsRefusedWith503AndLosesNothing) {
    // Two ways to run out of room: a per-file size limit on the program, which needs no
    // privileges, and a full memory file system.
    enum class Full { FileSizeLimit, SmallDisk };
    for (const Full full : {Full::FileSizeLimit, Full::SmallDisk}) {
        SCOPED_TRACE(full == Full::FileSizeLimit ? "file size limit" : "small disk");
        QTemporaryDir dir;
        SmallDisk disk(dir.path());
        // Without root, the second way is reported as skipped and the loop moves on.
        if (full == Full::SmallDisk && !disk.mounted()) {
            std::cout << "[ SKIPPED  ] a full memory file system needs root\n";
            continue;
        }
        const QStringList arguments{"--listen", "127.0.0.1:0", "--state",
                                    dir.filePath("state.sqlite")};
        Device device;
        QSet<QString> acknowledged;
        {
            // 160 * 1024 = 163,840 bytes is the largest file the program may write under the first
            // way.
            Program service(arguments, full == Full::FileSizeLimit ? 160 * 1024 : RLIM_INFINITY);
            ASSERT_FALSE(service.url.isEmpty());
            const WebPostResult made = await(MakerWebService::post(
                service.url + "/demo/api/pairing", {{"username", "alice"}}, 10s));
            const WebPostResult paired = await(MakerWebService::post(
                service.url + "/api/v1/authn/pair", device.pairBody(tokenFrom(made)), 10s));
            ASSERT_EQ(statusOf(paired), 200);
            device.id = QString::fromStdString(text(paired, "device"));
            // The disk is filled only after pairing, so the device exists before writes start
            // failing.
            if (full == Full::SmallDisk)
                disk.fill();

            int refused = 0;
            // Up to 400 sign-ins, stopping after the fifth 503. A 200 counts as acknowledged only
            // before the first refusal; after that, any status other than 503 fails the check, so
            // refusals must continue once they start.
            for (int attempt = 0; attempt < 400 && refused < 5; ++attempt) {
                const WebPostResult started = await(MakerWebService::post(
                    service.url + "/demo/api/signin", {{"username", "alice"}}, 10s));
                const int status = statusOf(started);
                if (status == 200 && refused == 0)
                    acknowledged.insert(QString::fromStdString(text(started, "challenge")));
                else
                    EXPECT_EQ(status, 503) << "attempt " << attempt;
                // The comparison adds 1 for a 503 and 0 otherwise.
                refused += status == 503;
            }
            EXPECT_EQ(refused, 5);
            // Reads go on, and show the stored state only.
            EXPECT_EQ(pendingOf(service.url, device), acknowledged);
        }
        // The service was killed when its block ended. Room is made before the restart, which runs
        // without a size limit.
        disk.makeRoom();
        Program restarted(arguments);
        ASSERT_FALSE(restarted.url.isEmpty());
        // Exactly the sign-ins acknowledged before the first 503 must be pending after the
        // restart.
        EXPECT_EQ(pendingOf(restarted.url, device), acknowledged);
        // And changes are stored again.
        const WebPostResult later = await(MakerWebService::post(restarted.url + "/demo/api/signin",
                                                                {{"username", "alice"}}, 10s));
        EXPECT_EQ(statusOf(later), 200);
    }
}

// A state file that is not valid JSON must make the program exit with code 2 and must leave the
// file's bytes unchanged.
TEST(MakerServiceProgram, RefusesADamagedStateFileInsteadOfOverwritingIt) {
    QTemporaryDir dir;
    QFile state(dir.filePath("state.json"));
    ASSERT_TRUE(state.open(QIODevice::WriteOnly));
    state.write("not json");
    state.close();
    QProcess process;
    process.start(QStringLiteral(MAKER_SERVICE_PROGRAM),
                  {"--listen", "127.0.0.1:0", "--state", state.fileName()});
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitCode(), 2);
    ASSERT_TRUE(state.open(QIODevice::ReadOnly));
    EXPECT_EQ(state.readAll(), "not json");
}

} // namespace
} // namespace keywell
