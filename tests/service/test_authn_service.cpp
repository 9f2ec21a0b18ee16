/*
 * Tests the authentication service by calling its methods directly, covering pairing tokens,
 * device pairing, signed device requests, number-matching sign-ins and the state database. A
 * Device holds an Ed25519 key pair and builds request bodies. Each body's sig signs a pipe-joined
 * text of action, device id, extra fields and timestamp, which lets tests forge, tamper with or
 * replay requests. A ManualClock lets tests move time past token, challenge and request-time
 * limits. The state tests open AuthnService on a file in a temporary directory, store changes with
 * commit, and open the service again to see what a restart finds.
 */
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "engine/clock.h"
#include "service/authn_service.h"
#include "support/file_size_limit.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace keywell::service {
namespace {

using Json = nlohmann::ordered_json;

// A fixed start in milliseconds, so every expiry in these tests is measured from a known time on
// the manual clock.
constexpr qint64 kStart = 1'750'000'000'000;

// Serialises JSON to the bytes the service methods take as a request body.
QByteArray body(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// An ASSERT in a void helper returns only from the helper, so a failed open leaves the file
// unwritten while still failing the test.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A device as the app is one: a key pair, and the signed requests it sends.
struct Device {
    crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    QString id;

    // Signs the UTF-8 bytes of the text with the seed and returns them base64-encoded, the form
    // carried in the sig field.
    std::string sign(const QString& text) const {
        return crypto::base64Encode(crypto::ed25519Sign(keys.seed, text.toUtf8())).toStdString();
    }
    // The pairing signature covers "pair|" followed by the token, which shows the sender holds the
    // private half of the key it registers.
    QByteArray pairBody(const QString& token) const {
        return body({{"token", token.toStdString()},
                     {"name", "Phone"},
                     {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
                     {"sig", sign("pair|" + token)}});
    }
    // The signed text is action, id, extras and ts joined by "|". For example, action pending, id
    // d1 and ts 5 sign "pending|d1|5". The service checks the signature against the fields it
    // receives, so changing any of them after signing makes it fail.
    Json envelope(const QString& action, const QStringList& extras, qint64 ts) const {
        const QString text =
            (QStringList{action, id} + extras + QStringList{QString::number(ts)}).join('|');
        return {{"device", id.toStdString()}, {"ts", ts}, {"sig", sign(text)}};
    }
    // The signature binds challenge, decision and pick in that order, so a body whose decision or
    // pick was edited fails verification.
    QByteArray respondBody(const QString& challenge, const QString& decision, const QString& pick,
                           qint64 ts) const {
        Json json = envelope("respond", {challenge, decision, pick}, ts);
        json["challenge"] = challenge.toStdString();
        json["decision"] = decision.toStdString();
        json["pick"] = pick.toStdString();
        return body(json);
    }
};

class AuthnServiceTest : public ::testing::Test {
protected:
    // Reads the token string from the reply; get throws if the reply holds no token string.
    QString token(const QString& username = "alice") {
        return QString::fromStdString(
            authn.createPairingToken(username).body["token"].get<std::string>());
    }
    // Pairs a fresh device and records the id the service assigned, so later envelopes name a
    // known device.
    Device paired(const QString& username = "alice") {
        Device device;
        const ApiReply reply = authn.pair(device.pairBody(token(username)));
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        device.id = QString::fromStdString(reply.body["device"].get<std::string>());
        return device;
    }
    // Returns only the body of the start reply, which carries the challenge, the choices and the
    // number the browser shows.
    Json signIn(const QString& username = "alice") {
        return authn.startSignIn(username, "Firefox", "127.0.0.1").body;
    }
    qint64 now() const { return clock.nowMillis(); }

    // Declared before authn so it is constructed first, since authn is given its address.
    ManualClock clock{kStart};
    // The state path is left empty, and no test in this class calls loadState.
    AuthnService authn{AuthnConfig{{}, &clock}};
};

TEST_F(AuthnServiceTest, APairingTokenWorksOnceAndOnlyBeforeItRunsOut) {
    const QString fresh = token();
    Device device;
    const ApiReply first = authn.pair(device.pairBody(fresh));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body["ok"], true);
    EXPECT_EQ(first.body["username"], "alice");

    // A fresh Device with a valid signature is still refused, so the refusal comes from the spent
    // token and not from a key check.
    const ApiReply replayed = authn.pair(Device().pairBody(fresh));
    EXPECT_EQ(replayed.body["ok"], false);
    EXPECT_EQ(replayed.body["error"], "This pairing code has expired or was already used.");

    const QString old = token();
    // After ten minutes an unused token is refused too, which leaves the first pairing as the only
    // device.
    clock.advanceSeconds(10 * 60);
    EXPECT_EQ(authn.pair(Device().pairBody(old)).body["ok"], false);
    EXPECT_EQ(authn.store()->deviceCount(), 1);
}

TEST_F(AuthnServiceTest, APairingMustBeSignedWithTheKeyItRegisters) {
    const QString fresh = token();
    Device device;
    // Swaps in another device's public key while sig still comes from this device's key, so the
    // signature cannot verify against the key being registered.
    Json forged = Json::parse(device.pairBody(fresh).toStdString());
    forged["public_key"] = crypto::base64Encode(Device().keys.publicKey).toStdString();
    const ApiReply reply = authn.pair(body(forged));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body["ok"], false);
    // The refused attempt did not use the token up.
    EXPECT_EQ(authn.pair(device.pairBody(fresh)).status, 200);
    // The bad bodies are a JSON array, non-JSON text, and a well-formed object with a bogus key
    // and signature; each must give ok false.
    for (const QByteArray& bad : {QByteArray("[]"), QByteArray("nonsense"),
                                  QByteArray(R"({"token":"x","name":"n","public_key":"AAAA",
                                                 "sig":"AAAA"})")})
        EXPECT_EQ(authn.pair(bad).body["ok"], false) << bad.toStdString();
}

TEST_F(AuthnServiceTest, DeviceRequestsAreCheckedForDeviceSignatureAndTime) {
    const Device device = paired();
    EXPECT_EQ(authn.pending(body(device.envelope("pending", {}, now()))).status, 200);

    Device stranger;
    stranger.id = "no-such-device";
    // An unknown device id gives 401, while a known id with a wrong key gives 403.
    EXPECT_EQ(authn.pending(body(stranger.envelope("pending", {}, now()))).status, 401);

    Device impostor; // knows the device id, not its key
    impostor.id = device.id;
    EXPECT_EQ(authn.pending(body(impostor.envelope("pending", {}, now()))).status, 403);

    Json tampered = device.envelope("pending", {}, now());
    // Changing ts after signing breaks the signature, so even a one-millisecond change is refused
    // with 403.
    tampered["ts"] = now() + 1;
    EXPECT_EQ(authn.pending(body(tampered)).status, 403);

    // Outside the window, but not 401: the device is known, its clock is off.
    for (const qint64 ts : {now() - 121'000, now() + 121'000}) {
        // Being 121 seconds off either way is outside the window, while 119 seconds back is
        // accepted, so the allowed skew lies between those two values.
        const ApiReply stale = authn.pending(body(device.envelope("pending", {}, ts)));
        EXPECT_EQ(stale.status, 400);
        EXPECT_TRUE(stale.body.contains("error"));
    }
    EXPECT_EQ(authn.pending(body(device.envelope("pending", {}, now() - 119'000))).status, 200);
    // An empty object carries no device fields and is refused as a bad request, not as an unknown
    // device.
    EXPECT_EQ(authn.pending("{}").status, 400);
}

TEST_F(AuthnServiceTest, PendingListsLiveSignInsOfTheDevicesUserOnly) {
    const Device alice = paired("alice");
    paired("bob");
    // Both users have live sign-ins, and alice's device must list only hers.
    const Json mine = signIn("alice");
    signIn("bob");
    const ApiReply reply = authn.pending(body(alice.envelope("pending", {}, now())));
    ASSERT_EQ(reply.body["requests"].size(), 1u);
    const Json request = reply.body["requests"][0];
    EXPECT_EQ(request["challenge"], mine["challenge"]);
    EXPECT_EQ(request["choices"], mine["choices"]);
    // A new challenge reports 120 seconds left; once those 120 seconds pass, it drops out of the
    // list.
    EXPECT_EQ(request["seconds_left"], 120);
    EXPECT_EQ(request["agent"], "Firefox");

    clock.advanceSeconds(120);
    EXPECT_TRUE(authn.pending(body(alice.envelope("pending", {}, now()))).body["requests"].empty());
    EXPECT_EQ(authn.startSignIn("carol", "", "").status, 404); // nobody paired
}

TEST_F(AuthnServiceTest, OnlyTheRightNumberApprovesAndAnAnswerIsFinal) {
    const Device device = paired();
    // Each case pairs a decision with an offset from the shown number. The right number approves,
    // and a wrong number or a deny denies.
    const struct {
        QString decision;
        int pickOffset;
        const char* status;
    } cases[] = {{"approve", 0, "approved"}, {"approve", 1, "denied"}, {"deny", 0, "denied"}};
    for (const auto& c : cases) {
        const Json started = signIn();
        const QString challenge = QString::fromStdString(started["challenge"].get<std::string>());
        // A deny sends an empty pick, while an approve picks the shown number plus the offset. For
        // example, shown 34 with offset 1 picks 35, which is denied.
        const QString pick = c.decision == "deny"
                                 ? QString()
                                 : QString::number(started["number"].get<int>() + c.pickOffset);
        const ApiReply reply =
            authn.respond(device.respondBody(challenge, c.decision, pick, now()));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body["status"], c.status);
        EXPECT_EQ(authn.signInStatus(challenge).body["status"], c.status);

        // A second answer gets 409 and no status, so the first decision stands.
        const ApiReply again = authn.respond(device.respondBody(challenge, "approve", pick, now()));
        EXPECT_EQ(again.status, 409);
        EXPECT_FALSE(again.body.contains("status"));
    }

    const Json late = signIn();
    const QString challenge = QString::fromStdString(late["challenge"].get<std::string>());
    // 121 seconds passes the 120-second life, so the late answer gets 409 and the status reads
    // expired.
    clock.advanceSeconds(121);
    const QString number = QString::number(late["number"].get<int>());
    EXPECT_EQ(authn.respond(device.respondBody(challenge, "approve", number, now())).status, 409);
    EXPECT_EQ(authn.signInStatus(challenge).body["status"], "expired");

    // Another user's device cannot answer, and a signature binds the decision.
    const Json fresh = signIn();
    const QString id = QString::fromStdString(fresh["challenge"].get<std::string>());
    const QString right = QString::number(fresh["number"].get<int>());
    // bob's new device cannot reach alice's challenge and gets 404.
    EXPECT_EQ(authn.respond(paired("bob").respondBody(id, "approve", right, now())).status, 404);
    // Signs a deny, then edits decision and pick into an approve. The signature no longer matches,
    // so the challenge stays pending.
    Json swapped = Json::parse(device.respondBody(id, "deny", "", now()).toStdString());
    swapped["decision"] = "approve";
    swapped["pick"] = right.toStdString();
    EXPECT_EQ(authn.respond(body(swapped)).status, 403);
    EXPECT_EQ(authn.signInStatus(id).body["status"], "pending");
}

TEST_F(AuthnServiceTest, UnpairingForgetsTheDevice) {
    const Device device = paired();
    // After unpairing, the same key and id give 401 as an unknown device, both for pending and for
    // a second unpair.
    EXPECT_EQ(authn.unpair(body(device.envelope("unpair", {}, now()))).status, 200);
    EXPECT_EQ(authn.pending(body(device.envelope("pending", {}, now()))).status, 401);
    EXPECT_EQ(authn.unpair(body(device.envelope("unpair", {}, now()))).status, 401);
}

// The state database: what a restart finds, the JSON state of earlier versions, files that are
// not the service's own, and changes that cannot be stored.
class AuthnServiceStateTest : public ::testing::Test {
protected:
    // Each test gets its own temporary directory, so state files never carry over between tests.
    QString path() const { return dir.filePath("state.sqlite"); }
    // Opens a service on the shared path and expects loadState to succeed; note receives any
    // message about taking over older state.
    std::unique_ptr<AuthnService> open(QString* note = nullptr) {
        auto authn = std::make_unique<AuthnService>(AuthnConfig{path(), &clock});
        QString error;
        EXPECT_TRUE(authn->loadState(&error, note)) << error.toStdString();
        return authn;
    }
    static QString tokenOf(AuthnService& authn, const QString& username) {
        return QString::fromStdString(
            authn.createPairingToken(username).body["token"].get<std::string>());
    }
    static QString challengeOf(const ApiReply& started) {
        return QString::fromStdString(started.body.value("challenge", std::string()));
    }
    // Collects the challenge ids the service lists as pending for this device at ts.
    static QStringList pendingOf(AuthnService& authn, const Device& device, qint64 ts) {
        QStringList ids;
        const ApiReply reply = authn.pending(body(device.envelope("pending", {}, ts)));
        for (const Json& request : reply.body["requests"])
            ids.append(QString::fromStdString(request["challenge"].get<std::string>()));
        return ids;
    }

    QTemporaryDir dir;
    ManualClock clock{kStart};
};

TEST_F(AuthnServiceStateTest, KeepsWhatWasStoredAcrossARestartInPrivateFiles) {
    // The folders on this path do not exist yet, so the service must create them.
    const QString nested = dir.filePath("made/by/service/state.sqlite");
    Device device;
    QString fresh;
    QString challenge;
    {
        AuthnService authn(AuthnConfig{nested, &clock});
        QString error;
        ASSERT_TRUE(authn.loadState(&error)) << error.toStdString();
        const ApiReply paired = authn.pair(device.pairBody(tokenOf(authn, "alice")));
        device.id = QString::fromStdString(paired.body["device"].get<std::string>());
        fresh = tokenOf(authn, "bob");
        challenge = challengeOf(authn.startSignIn("alice", "Firefox", "127.0.0.1"));
        // Only committed changes survive the restart: after reopening, the pending list has just
        // this challenge, and bob's token still pairs.
        ASSERT_TRUE(authn.commit());
        authn.startSignIn("alice", "never stored", "127.0.0.1"); // not committed: not answered
    }
    AuthnService authn(AuthnConfig{nested, &clock});
    QString error;
    ASSERT_TRUE(authn.loadState(&error)) << error.toStdString();
    EXPECT_EQ(pendingOf(authn, device, kStart), QStringList{challenge});
    EXPECT_EQ(authn.pair(Device().pairBody(fresh)).status, 200);

    // The database and its -wal and -shm files must exist and be open to the owner only. User bits
    // are masked out because Qt sets them to mirror the bits that apply to the current user.
    for (const char* suffix : {"", "-wal", "-shm"}) {
        const QString file = nested + suffix;
        ASSERT_TRUE(QFile::exists(file)) << suffix;
        EXPECT_EQ(QFile::permissions(file) & ~(QFile::ReadUser | QFile::WriteUser),
                  QFile::ReadOwner | QFile::WriteOwner)
            << suffix;
    }
    // Each folder the service created must be owner-only, with execute permission so that it can
    // be entered.
    for (const char* folder : {"made", "made/by", "made/by/service"})
        EXPECT_EQ(QFile::permissions(dir.filePath(folder)) &
                      ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            << folder;
}

// Earlier versions kept the state as one JSON document at the same path.
TEST_F(AuthnServiceStateTest, TakesOverAJsonStateFileOnceAndKeepsTheFile) {
    // A fresh key under a fixed id stands for a device paired in the JSON format.
    Device device;
    device.id = "device-1";
    const QByteArray json = QByteArray::fromStdString(Json{
        {"tokens", {{"token-1", {{"username", "bob"}, {"expires_at", kStart + 60'000}}}}},
        {"devices",
         {{"device-1",
           {{"username", "alice"},
            {"name", "Phone"},
            {"public_key", crypto::base64Encode(device.keys.publicKey).toStdString()},
            {"paired_at", kStart - 1000}}}}},
        {"challenges",
         {{"challenge-1",
           {{"username", "alice"},
            {"agent", "Firefox"},
            {"ip", "127.0.0.1"},
            {"choices", {12, 34, 56}},
            {"number", 34},
            {"expires_at", kStart + 90'000},
            {"status", "pending"}}}}}}.dump(1));
    QFile file(path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(json);
    file.close();
    // Left by a take-over that a crash cut short.
    QFile staged(path() + ".importing");
    ASSERT_TRUE(staged.open(QIODevice::WriteOnly));
    staged.write("half a database");
    staged.close();

    QString note;
    {
        const auto authn = open(&note);
        // The take-over reports where it moved the JSON file, which is the same path with a
        // .json-backup suffix.
        EXPECT_TRUE(note.contains(path() + ".json-backup")) << note.toStdString();
        // The imported challenge is pending and can be approved with its stored number 34, and the
        // answer is committed to the new database.
        EXPECT_EQ(pendingOf(*authn, device, kStart), QStringList{"challenge-1"});
        const ApiReply answered =
            authn->respond(device.respondBody("challenge-1", "approve", "34", kStart));
        EXPECT_EQ(answered.body["status"], "approved");
        ASSERT_TRUE(authn->commit());
    }
    QFile kept(path() + ".json-backup");
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The backup holds exactly the original JSON bytes, and the half-written .importing file is
    // gone.
    EXPECT_EQ(kept.readAll(), json);
    EXPECT_FALSE(QFile::exists(path() + ".importing"));

    note.clear();
    const auto again = open(&note);
    EXPECT_TRUE(note.isEmpty()) << note.toStdString(); // taken over once only
    EXPECT_EQ(again->signInStatus("challenge-1").body["status"], "approved");
    // The imported token for bob still pairs, since the clock never moved from kStart and its
    // expiry lies 60 seconds later.
    EXPECT_EQ(again->pair(Device().pairBody("token-1")).body["username"], "bob");
}

TEST_F(AuthnServiceStateTest, RefusesFilesThatAreNotItsStateAndLeavesThemAsTheyWere) {
    // Runs statements on path through a separately named SQLite connection. The inner scope closes
    // that connection before removeDatabase, which needs every use of it to be gone.
    const auto database = [this](const QStringList& statements) {
        {
            QSqlDatabase other = QSqlDatabase::addDatabase("QSQLITE", "other");
            other.setDatabaseName(path());
            EXPECT_TRUE(other.open());
            QSqlQuery query(other);
            for (const QString& statement : statements)
                EXPECT_TRUE(query.exec(statement)) << statement.toStdString();
        }
        QSqlDatabase::removeDatabase("other");
    };
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"text",
         [this] {
             writeFile(path(), "not json");
         }},
        {"JSON of another shape",
         [this] {
             writeFile(path(), R"({"devices": 3})");
         }},
        {"another program's database",
         [&] {
             database({"CREATE TABLE tickets (id INTEGER PRIMARY KEY, message TEXT)"});
         }},
        {"a newer version's database",
         [&] {
             // Marks the file with an application id and user_version 2, for the case of a newer
             // version's database.
             database({QStringLiteral("PRAGMA application_id = %1").arg(0x4B576173),
                       "PRAGMA user_version = 2", "CREATE TABLE future (x)"});
         }},
    };
    // For each kind of foreign file, loadState fails with an error that names the path, the
    // service answers 503, and the file's bytes stay unchanged.
    for (const auto& c : cases) {
        QFile::remove(path());
        c.make();
        QFile file(path());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        AuthnService authn(AuthnConfig{path(), &clock});
        QString error;
        EXPECT_FALSE(authn.loadState(&error)) << c.what;
        EXPECT_TRUE(error.contains(path())) << c.what << ": " << error.toStdString();
        // A service whose state failed to load refuses new tokens with 503.
        EXPECT_EQ(authn.createPairingToken("alice").status, 503) << c.what;
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << c.what;
    }
}

// A full disk: the change is refused, and what the service shows and what a restart finds is the
// last state it stored.
TEST_F(AuthnServiceStateTest, ChangesThatCannotBeStoredAreRefusedAndUndone) {
    Device device;
    QString stored;
    {
        const auto authn = open();
        device.id = QString::fromStdString(authn->pair(device.pairBody(tokenOf(*authn, "alice")))
                                               .body["device"]
                                               .get<std::string>());
        stored = challengeOf(authn->startSignIn("alice", "Firefox", "127.0.0.1"));
        ASSERT_TRUE(authn->commit());

        {
            // The limit is set to the current -wal size while this object lives, so a commit that
            // needs to grow the log fails.
            const test::FileSizeLimit full(QFileInfo(path() + "-wal").size());
            ASSERT_TRUE(full.active());
            const QString lost = challengeOf(authn->startSignIn("alice", "Chromium", "127.0.0.1"));
            const QString token = tokenOf(*authn, "carol");
            EXPECT_EQ(authn->respond(device.respondBody(stored, "deny", "", kStart)).status, 200);
            std::optional<bool> settled;
            // whenStored registers a callback for the changes made so far, and the failed commit
            // calls it with false.
            EXPECT_TRUE(authn->whenStored([&settled](bool ok) { settled = ok; }));
            EXPECT_FALSE(authn->commit());
            EXPECT_EQ(settled, false);

            // After the failed commit the service shows the last stored state: the deny is undone,
            // and the new sign-in and token are gone.
            EXPECT_EQ(pendingOf(*authn, device, kStart), QStringList{stored});
            EXPECT_EQ(authn->signInStatus(lost).status, 404);
            EXPECT_EQ(authn->pair(Device().pairBody(token)).status, 400);
            // Whether or not a further commit succeeds, the store must not be left in the middle
            // of a change.
            EXPECT_FALSE(authn->commit() && authn->store()->changing());
        }
        // Room again: changes are stored as before.
        clock.advanceSeconds(1);
        // Once the limit is gone, a new sign-in commits and is listed after the stored one.
        const QString later = challengeOf(authn->startSignIn("alice", "Safari", "127.0.0.1"));
        ASSERT_TRUE(authn->commit());
        EXPECT_EQ(pendingOf(*authn, device, kStart), (QStringList{stored, later}));
    }
    const auto restarted = open();
    // A restart finds the deny undone, the stored challenge still pending, and two live sign-ins.
    EXPECT_EQ(restarted->signInStatus(stored).body["status"], "pending");
    EXPECT_EQ(pendingOf(*restarted, device, kStart).size(), 2);
}

// Challenges are kept an hour after they end, then a query deletes them with a later change.
TEST_F(AuthnServiceStateTest, EndedSignInsAreDeletedAfterAnHour) {
    const auto authn = open();
    Device device;
    device.id = QString::fromStdString(
        authn->pair(device.pairBody(tokenOf(*authn, "alice"))).body["device"].get<std::string>());
    const QString old = challengeOf(authn->startSignIn("alice", "Firefox", "127.0.0.1"));
    ASSERT_TRUE(authn->commit());
    // One second short of the 120-second life plus an hour, the status still reads expired.
    clock.advanceSeconds(120 + 60 * 60 - 1);
    EXPECT_EQ(authn->signInStatus(old).body["status"], "expired");
    clock.advanceSeconds(1);
    // From one hour past expiry the service reports 404, though the row stays until a later change
    // is committed.
    EXPECT_EQ(authn->signInStatus(old).status, 404);
    EXPECT_TRUE(authn->store()->challenge(old)); // still a row until a change comes
    // Creating a token counts as a change, and committing it deletes the old row.
    tokenOf(*authn, "bob");
    ASSERT_TRUE(authn->commit());
    EXPECT_FALSE(authn->store()->challenge(old));
}

} // namespace
} // namespace keywell::service
