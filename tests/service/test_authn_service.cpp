#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "engine/clock.h"
#include "service/authn_service.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell::service {
namespace {

using Json = nlohmann::ordered_json;

constexpr qint64 kStart = 1'750'000'000'000;

QByteArray body(const Json& json) {
    return QByteArray::fromStdString(json.dump());
}

// A device as the app is one: a key pair, and the signed requests it sends.
struct Device {
    crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    QString id;

    std::string sign(const QString& text) const {
        return crypto::base64Encode(crypto::ed25519Sign(keys.seed, text.toUtf8())).toStdString();
    }
    QByteArray pairBody(const QString& token) const {
        return body({{"token", token.toStdString()},
                     {"name", "Phone"},
                     {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
                     {"sig", sign("pair|" + token)}});
    }
    Json envelope(const QString& action, const QStringList& extras, qint64 ts) const {
        const QString text =
            (QStringList{action, id} + extras + QStringList{QString::number(ts)}).join('|');
        return {{"device", id.toStdString()}, {"ts", ts}, {"sig", sign(text)}};
    }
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
    QString token(const QString& username = "alice") {
        return QString::fromStdString(
            authn.createPairingToken(username).body["token"].get<std::string>());
    }
    Device paired(const QString& username = "alice") {
        Device device;
        const ApiReply reply = authn.pair(device.pairBody(token(username)));
        EXPECT_EQ(reply.status, 200) << reply.body.dump();
        device.id = QString::fromStdString(reply.body["device"].get<std::string>());
        return device;
    }
    Json signIn(const QString& username = "alice") {
        return authn.startSignIn(username, "Firefox", "127.0.0.1").body;
    }
    qint64 now() const { return clock.nowMillis(); }

    ManualClock clock{kStart};
    AuthnService authn{AuthnConfig{{}, &clock}};
};

TEST_F(AuthnServiceTest, APairingTokenWorksOnceAndOnlyBeforeItRunsOut) {
    const QString fresh = token();
    Device device;
    const ApiReply first = authn.pair(device.pairBody(fresh));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.body["ok"], true);
    EXPECT_EQ(first.body["username"], "alice");

    const ApiReply replayed = authn.pair(Device().pairBody(fresh));
    EXPECT_EQ(replayed.body["ok"], false);
    EXPECT_EQ(replayed.body["error"], "This pairing code has expired or was already used.");

    const QString old = token();
    clock.advanceSeconds(10 * 60);
    EXPECT_EQ(authn.pair(Device().pairBody(old)).body["ok"], false);
    EXPECT_EQ(authn.state().devices.size(), 1);
}

TEST_F(AuthnServiceTest, APairingMustBeSignedWithTheKeyItRegisters) {
    const QString fresh = token();
    Device device;
    Json forged = Json::parse(device.pairBody(fresh).toStdString());
    forged["public_key"] = crypto::base64Encode(Device().keys.publicKey).toStdString();
    const ApiReply reply = authn.pair(body(forged));
    EXPECT_EQ(reply.status, 403);
    EXPECT_EQ(reply.body["ok"], false);
    // The refused attempt did not use the token up.
    EXPECT_EQ(authn.pair(device.pairBody(fresh)).status, 200);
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
    EXPECT_EQ(authn.pending(body(stranger.envelope("pending", {}, now()))).status, 401);

    Device impostor; // knows the device id, not its key
    impostor.id = device.id;
    EXPECT_EQ(authn.pending(body(impostor.envelope("pending", {}, now()))).status, 403);

    Json tampered = device.envelope("pending", {}, now());
    tampered["ts"] = now() + 1;
    EXPECT_EQ(authn.pending(body(tampered)).status, 403);

    // Outside the window, but not 401: the device is known, its clock is off.
    for (const qint64 ts : {now() - 121'000, now() + 121'000}) {
        const ApiReply stale = authn.pending(body(device.envelope("pending", {}, ts)));
        EXPECT_EQ(stale.status, 400);
        EXPECT_TRUE(stale.body.contains("error"));
    }
    EXPECT_EQ(authn.pending(body(device.envelope("pending", {}, now() - 119'000))).status, 200);
    EXPECT_EQ(authn.pending("{}").status, 400);
}

TEST_F(AuthnServiceTest, PendingListsLiveSignInsOfTheDevicesUserOnly) {
    const Device alice = paired("alice");
    paired("bob");
    const Json mine = signIn("alice");
    signIn("bob");
    const ApiReply reply = authn.pending(body(alice.envelope("pending", {}, now())));
    ASSERT_EQ(reply.body["requests"].size(), 1u);
    const Json request = reply.body["requests"][0];
    EXPECT_EQ(request["challenge"], mine["challenge"]);
    EXPECT_EQ(request["choices"], mine["choices"]);
    EXPECT_EQ(request["seconds_left"], 120);
    EXPECT_EQ(request["agent"], "Firefox");

    clock.advanceSeconds(120);
    EXPECT_TRUE(authn.pending(body(alice.envelope("pending", {}, now()))).body["requests"].empty());
    EXPECT_EQ(authn.startSignIn("carol", "", "").status, 404); // nobody paired
}

TEST_F(AuthnServiceTest, OnlyTheRightNumberApprovesAndAnAnswerIsFinal) {
    const Device device = paired();
    const struct {
        QString decision;
        int pickOffset;
        const char* status;
    } cases[] = {{"approve", 0, "approved"}, {"approve", 1, "denied"}, {"deny", 0, "denied"}};
    for (const auto& c : cases) {
        const Json started = signIn();
        const QString challenge = QString::fromStdString(started["challenge"].get<std::string>());
        const QString pick = c.decision == "deny"
                                 ? QString()
                                 : QString::number(started["number"].get<int>() + c.pickOffset);
        const ApiReply reply =
            authn.respond(device.respondBody(challenge, c.decision, pick, now()));
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(reply.body["status"], c.status);
        EXPECT_EQ(authn.signInStatus(challenge).body["status"], c.status);

        const ApiReply again = authn.respond(device.respondBody(challenge, "approve", pick, now()));
        EXPECT_EQ(again.status, 409);
        EXPECT_FALSE(again.body.contains("status"));
    }

    const Json late = signIn();
    const QString challenge = QString::fromStdString(late["challenge"].get<std::string>());
    clock.advanceSeconds(121);
    const QString number = QString::number(late["number"].get<int>());
    EXPECT_EQ(authn.respond(device.respondBody(challenge, "approve", number, now())).status, 409);
    EXPECT_EQ(authn.signInStatus(challenge).body["status"], "expired");

    // Another user's device cannot answer, and a signature binds the decision.
    const Json fresh = signIn();
    const QString id = QString::fromStdString(fresh["challenge"].get<std::string>());
    const QString right = QString::number(fresh["number"].get<int>());
    EXPECT_EQ(authn.respond(paired("bob").respondBody(id, "approve", right, now())).status, 404);
    Json swapped = Json::parse(device.respondBody(id, "deny", "", now()).toStdString());
    swapped["decision"] = "approve";
    swapped["pick"] = right.toStdString();
    EXPECT_EQ(authn.respond(body(swapped)).status, 403);
    EXPECT_EQ(authn.signInStatus(id).body["status"], "pending");
}

TEST_F(AuthnServiceTest, UnpairingForgetsTheDevice) {
    const Device device = paired();
    EXPECT_EQ(authn.unpair(body(device.envelope("unpair", {}, now()))).status, 200);
    EXPECT_EQ(authn.pending(body(device.envelope("pending", {}, now()))).status, 401);
    EXPECT_EQ(authn.unpair(body(device.envelope("unpair", {}, now()))).status, 401);
}

TEST(AuthnServiceState, SurvivesARestartAndRefusesADamagedFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("state.json");
    ManualClock clock(kStart);
    Device device;
    QString fresh;
    {
        AuthnService authn(AuthnConfig{path, &clock});
        QString error;
        ASSERT_TRUE(authn.loadState(&error));
        const ApiReply reply = authn.pair(device.pairBody(QString::fromStdString(
            authn.createPairingToken("alice").body["token"].get<std::string>())));
        device.id = QString::fromStdString(reply.body["device"].get<std::string>());
        fresh = QString::fromStdString(
            authn.createPairingToken("bob").body["token"].get<std::string>());
        authn.startSignIn("alice", "Firefox", "127.0.0.1");
    }
    {
        AuthnService authn(AuthnConfig{path, &clock});
        QString error;
        ASSERT_TRUE(authn.loadState(&error)) << error.toStdString();
        EXPECT_EQ(
            authn.pending(body(device.envelope("pending", {}, kStart))).body["requests"].size(),
            1u);
        EXPECT_EQ(authn.pair(Device().pairBody(fresh)).status, 200);
        EXPECT_EQ(QFile(path).permissions() & (QFile::ReadOther | QFile::ReadGroup), 0);
    }

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("{\"devices\": 3}");
    file.close();
    AuthnService damaged(AuthnConfig{path, &clock});
    QString error;
    EXPECT_FALSE(damaged.loadState(&error));
    EXPECT_TRUE(error.contains("state.json"));
}

} // namespace
} // namespace keywell::service
