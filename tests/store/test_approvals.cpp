// The approvals client against the reference service running in this process on 127.0.0.1.
#include "engine/clock.h"
#include "service/http_date_format.h"
#include "service/running_service.h"
#include "store/approvals.h"
#include "store/approvals_scripted_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;
using Json = nlohmann::ordered_json;

constexpr qint64 kStart = 1'750'000'000'000; // a whole second, so Date headers are exact

// Messages the client returns when the service cannot be reached and when an answered or expired
// request is answered again.
const QString kOffline = QStringLiteral("No internet — try again when online.");
const QString kEnded = QStringLiteral("This request has already ended.");

// The device clock drives the client, while RunningService keeps its own clock started at the same
// instant; tests move that one to create an offset.
class ApprovalsTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&deviceClock); }
    void TearDown() override { Clock::setCurrent(nullptr); }

    // Pairs "alice" and lets the first poll that pairing starts run out, with polling stopped.
    Pairing pairAlice() {
        QSignalSpy changed(&approvals, &Approvals::changed);
        EXPECT_EQ(await(approvals.pair(service.pairLink(service.token("alice")), "Phone")),
                  std::nullopt);
        settle(changed);
        // The newest entry: pair appends, so a second call returns a second pairing.
        return approvals.pairings().constLast();
    }
    // Stops polling and waits for the poll that the pairing started: the save notified once,
    // the poll notifies when it ends.
    void settle(QSignalSpy& changed) {
        // Stopping first keeps the timer from starting more polls. wait returns false after 5 s
        // without a signal, which ends the loop without failing.
        approvals.stop();
        while (changed.size() < 2 && changed.wait(5000)) {
        }
    }
    // A sign-in for alice waiting at the service: challenge and the right number.
    std::pair<QString, int> startSignIn() {
        // Starts a sign-in for alice directly at the service and returns its challenge and the
        // right number among the choices.
        const Json reply = service.authn.startSignIn("alice", "Firefox on Linux", "127.0.0.1").body;
        return {QString::fromStdString(reply["challenge"].get<std::string>()),
                reply["number"].get<int>()};
    }
    SignInRequest polledRequest() {
        // Polls once and expects exactly one request; value(0) returns a default request if none
        // came, so later checks fail instead of crashing.
        await(approvals.refresh());
        EXPECT_EQ(approvals.requests().size(), 1);
        return approvals.requests().value(0);
    }

    ManualClock deviceClock{kStart};
    test::RunningService service{kStart};
    test::MemorySecureBox box;
    test::MemoryPreferences preferences;
    // Declared after box and preferences, so it is built after them and destroyed before them.
    Approvals approvals{box, preferences};
};

TEST_F(ApprovalsTest, PairingWithAFreshTokenStoresThePairingAndStartsPolling) {
    QSignalSpy changed(&approvals, &Approvals::changed);
    QSignalSpy paired(&approvals, &Approvals::paired);
    // pair returns nullopt on success, emits paired with the new entry and starts polling.
    EXPECT_EQ(await(approvals.pair(service.pairLink(service.token("alice")), "Phone")),
              std::nullopt);
    ASSERT_EQ(paired.size(), 1);
    EXPECT_EQ(paired[0][0].value<Pairing>(), approvals.pairings().constLast());
    EXPECT_TRUE(approvals.isPolling());
    EXPECT_GE(changed.size(), 1);
    settle(changed);

    ASSERT_EQ(approvals.pairings().size(), 1);
    const Pairing pairing = approvals.pairings().first();
    EXPECT_EQ(pairing.server, service.url());
    EXPECT_EQ(pairing.username, "alice");
    EXPECT_TRUE(service.authn.store()->device(pairing.device).has_value());
    EXPECT_EQ(service.authn.store()->device(pairing.device)->name, "Phone");
    // The list is JSON under "pairings.v1", each entry in toJson's form with "server" first, as
    // ordered_json keeps insertion order.
    const Json stored = Json::parse(box.values.value("pairings.v1").toStdString());
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].dump(), pairing.toJson().dump());
    EXPECT_EQ(stored[0].begin().key(), "server");

    // The same account paired again is a second entry.
    pairAlice();
    EXPECT_EQ(approvals.pairings().size(), 2);
}

TEST_F(ApprovalsTest, PairingFailuresGiveTheirMessagesAndStoreNothing) {
    // The link is built before pairAlice, which draws its own token, so this one is still unused
    // for the checks below.
    const QString link = service.pairLink(service.token("alice"));
    pairAlice(); // uses another token
    box.values.clear();
    const struct {
        QString link;
        QString message;
    } cases[] = {
        {QStringLiteral("hello"), QStringLiteral("This is not a TAVERO pairing code.")},
        // A plain-http server that is not this machine could read and bend every answer.
        {QStringLiteral("http://example.com/authn/pair?t=abc"),
         QStringLiteral("This is not a TAVERO pairing code.")},
        {service.pairLink(QStringLiteral("never-issued")),
         QStringLiteral("This pairing code has expired or was already used.")},
    };
    QSignalSpy paired(&approvals, &Approvals::paired);
    // Each failure returns its own message and none emits paired.
    for (const auto& c : cases)
        EXPECT_EQ(await(approvals.pair(c.link, "Phone")), c.message) << c.link.toStdString();
    EXPECT_EQ(paired.size(), 0);

    QSignalSpy changed(&approvals, &Approvals::changed);
    // The unused link pairs once; a second use is refused as used, leaving two entries,
    // pairAlice's and this one.
    EXPECT_EQ(await(approvals.pair(link, "Phone")), std::nullopt);
    settle(changed);
    EXPECT_EQ(await(approvals.pair(link, "Phone")),
              QStringLiteral("This pairing code has expired or was already used."));
    EXPECT_EQ(approvals.pairings().size(), 2);

    // With the service down, a pairing attempt gives the offline message.
    service.shutDown();
    EXPECT_EQ(await(approvals.pair(service.pairLink(service.token("bob")), "Phone")), kOffline);
}

TEST_F(ApprovalsTest, AnswersGiveTheirOutcomeAndTheRequestNeverReturns) {
    pairAlice();
    const struct {
        bool approve;
        int pickOffset; // added to the right number; 0 picks it
        QString message;
        QString status; // at the service
    } cases[] = {
        {true, 0, QStringLiteral("Approved — the sign-in can continue."), "approved"},
        {true, 1, QStringLiteral("Wrong number — that sign-in was blocked."), "denied"},
        {false, 0, QStringLiteral("Declined — that sign-in was blocked."), "denied"},
    };
    for (const auto& c : cases) {
        // Each case starts a sign-in, polls for it, answers, and checks the message and the status
        // the service recorded.
        const auto [challenge, number] = startSignIn();
        const SignInRequest request = polledRequest();
        EXPECT_EQ(request.challenge, challenge);
        EXPECT_EQ(request.agent, "Firefox on Linux");
        EXPECT_EQ(request.choices.size(), 3);
        EXPECT_TRUE(request.choices.contains(number));
        // Neither clock has moved since the service started the sign-in, so all 120 s remain.
        EXPECT_EQ(request.secondsLeft(), 120);

        // A pick is sent only when approving; pickOffset 1 picks a number one off the right one.
        const std::optional<qint64> pick =
            c.approve ? std::optional<qint64>(number + c.pickOffset) : std::nullopt;
        EXPECT_EQ(await(approvals.respond(request, c.approve, pick)), c.message);
        EXPECT_EQ(service.authn.store()->challenge(challenge)->status, c.status);
        // The answered request leaves the list at once, and a fresh poll does not bring it back.
        EXPECT_TRUE(approvals.requests().isEmpty());
        await(approvals.refresh());
        EXPECT_TRUE(approvals.requests().isEmpty());
        // Answered once at the service: a second answer finds it ended (409, no "status").
        EXPECT_EQ(await(approvals.respond(request, true, number)), kEnded);
    }
}

TEST_F(ApprovalsTest, AnExpiredSignInHasEnded) {
    pairAlice();
    const auto [challenge, number] = startSignIn();
    const SignInRequest request = polledRequest();
    // 121 s on the service clock runs past the 120 s window, so the answer reports ended.
    service.clock.advanceSeconds(121);
    EXPECT_EQ(await(approvals.respond(request, true, number)), kEnded);
}

TEST_F(ApprovalsTest, AnsweringWhileTheServiceIsDownKeepsTheRequestForTheNextPoll) {
    pairAlice();
    const auto [challenge, number] = startSignIn();
    const SignInRequest request = polledRequest();

    service.shutDown();
    // An answer that cannot reach the service still drops the request from the list.
    EXPECT_EQ(await(approvals.respond(request, true, number)), kOffline);
    EXPECT_TRUE(approvals.requests().isEmpty());

    service.restart();
    // Port 0 would mean the restarted service is not listening.
    ASSERT_NE(service.port, 0);
    // After the restart, the next poll brings the request back and the same answer succeeds.
    EXPECT_EQ(polledRequest().challenge, challenge);
    EXPECT_EQ(await(approvals.respond(request, true, number)),
              QStringLiteral("Approved — the sign-in can continue."));
}

TEST_F(ApprovalsTest, APairingTheServiceNoLongerKnowsStaysAndIsNamed) {
    const Pairing pairing = pairAlice();
    // The same device, unpaired from another copy of the app's data.
    Approvals other(box, preferences);
    await(other.load());
    await(other.forget(pairing));
    ASSERT_FALSE(service.authn.store()->device(pairing.device).has_value());

    // The poll finds the device gone; the pairing stays in the list and lostNotice names the
    // account.
    await(approvals.refresh());
    EXPECT_EQ(approvals.pairings().size(), 1);
    EXPECT_EQ(approvals.lostNotice(pairing),
              QStringLiteral("This computer is no longer paired with alice."));
    EXPECT_TRUE(approvals.requests().isEmpty());
}

// Forgetting removes the device at the service and the entry locally; polling goes on while a
// pairing is left and stops with the last, leaving "[]" stored.
TEST_F(ApprovalsTest, ForgettingUnpairsAtTheServiceAndStopsPolling) {
    const Pairing first = pairAlice();
    const Pairing second = pairAlice();
    approvals.start();
    ASSERT_TRUE(approvals.isPolling());

    await(approvals.forget(first));
    EXPECT_EQ(approvals.pairings(), QList<Pairing>{second});
    EXPECT_FALSE(service.authn.store()->device(first.device).has_value());
    EXPECT_TRUE(approvals.isPolling());

    await(approvals.forget(second));
    EXPECT_TRUE(approvals.pairings().isEmpty());
    EXPECT_FALSE(approvals.isPolling());
    EXPECT_EQ(service.authn.store()->deviceCount(), 0);
    EXPECT_EQ(box.values.value("pairings.v1"), "[]");

    // Offline, the pairing still goes locally.
    const Pairing third = pairAlice();
    service.shutDown();
    await(approvals.forget(third));
    EXPECT_TRUE(approvals.pairings().isEmpty());
}

TEST_F(ApprovalsTest, TheServiceClockSetsAndClearsTheOffset) {
    pairAlice();
    QSignalSpy changed(&approvals, &Approvals::changed);

    service.clock.setMillis(kStart + 5'000);
    // A service clock 5 s ahead gives an offset of 5, stored under "clock.offset".
    await(approvals.refresh());
    EXPECT_EQ(approvals.clockOffset(), 5);
    EXPECT_EQ(preferences.integer("clock.offset"), 5);
    const int afterFirst = changed.size();
    await(approvals.refresh()); // the same offset again: only the poll itself notifies
    EXPECT_EQ(changed.size(), afterFirst + 1);

    // 2 s apart gives no offset and removes the stored one.
    service.clock.setMillis(kStart + 2'000);
    await(approvals.refresh());
    EXPECT_EQ(approvals.clockOffset(), std::nullopt);
    EXPECT_FALSE(preferences.values.contains("clock.offset"));

    // A stored offset is read back at start.
    preferences.setInteger("clock.offset", -7);
    await(approvals.load());
    EXPECT_EQ(approvals.clockOffset(), -7);
}

TEST_F(ApprovalsTest, ARequestWithAStaleTimeIsRefusedThenTheLearnedClockGetsThrough) {
    pairAlice();
    startSignIn();
    service.clock.setMillis(kStart + 10 * 60'000); // the device is ten minutes behind
    service.authn.startSignIn("alice", "Firefox", "127.0.0.1");

    // This poll gets no request through, but the Date header teaches the 600 s offset used by the
    // next poll.
    await(approvals.refresh());
    EXPECT_TRUE(approvals.requests().isEmpty());
    EXPECT_EQ(approvals.clockOffset(), 600);
    await(approvals.refresh());
    EXPECT_EQ(approvals.requests().size(), 1); // the first sign-in has run out meanwhile
    EXPECT_TRUE(approvals.lostNotice(approvals.pairings().first()).isEmpty());
}

// A stored value that is not a list loads no pairings, and list items that are not objects are
// skipped; load rewrites none of it.
TEST_F(ApprovalsTest, LoadingKeepsAnUnreadableListUntilTheNextPairing) {
    const struct {
        QString stored;
        int pairings;
    } cases[] = {
        {QStringLiteral("{\"server\":\"x\"}"), 0},
        {QStringLiteral("not json"), 0},
        {QStringLiteral(
             "[{\"server\":\"https://a\",\"device\":7,\"username\":\"u\",\"seed\":\"s\"},"
             "3,null]"),
         1},
    };
    for (const auto& c : cases) {
        box.values.insert("pairings.v1", c.stored);
        box.writes = 0;
        await(approvals.load());
        EXPECT_EQ(approvals.pairings().size(), c.pairings) << c.stored.toStdString();
        EXPECT_EQ(box.values.value("pairings.v1"), c.stored);
        EXPECT_EQ(box.writes, 0);
    }
    // The stored number 7 becomes the device text "7".
    EXPECT_EQ(approvals.pairings().first().device, "7");

    // After an unreadable value, the next pairing writes a fresh JSON list over it.
    box.values.insert("pairings.v1", "{}");
    await(approvals.load());
    pairAlice();
    EXPECT_TRUE(Json::parse(box.values.value("pairings.v1").toStdString()).is_array());
}

// With writes failing, pair returns a general error, leaves no pairing and no polling, emits
// nothing, and no device is left at the service.
TEST_F(ApprovalsTest, AFailedSaveUndoesThePairing) {
    box.failWrites = true;
    QSignalSpy paired(&approvals, &Approvals::paired);
    EXPECT_EQ(await(approvals.pair(service.pairLink(service.token("alice")), "Phone")),
              QStringLiteral("Could not pair this computer."));
    EXPECT_TRUE(approvals.pairings().isEmpty());
    EXPECT_FALSE(approvals.isPolling());
    EXPECT_EQ(service.authn.store()->deviceCount(), 0);
    EXPECT_EQ(paired.size(), 0);
}

// Wipe clears pairings, requests, polling and the stored list, but keeps the 4 s offset the poll
// learned.
TEST_F(ApprovalsTest, WipeRemovesPairingsAndRequestsButKeepsTheOffset) {
    pairAlice();
    startSignIn();
    service.clock.setMillis(kStart + 4'000);
    polledRequest();
    approvals.start();

    await(approvals.wipe());
    EXPECT_TRUE(approvals.pairings().isEmpty());
    EXPECT_TRUE(approvals.requests().isEmpty());
    EXPECT_FALSE(approvals.isPolling());
    EXPECT_FALSE(box.values.contains("pairings.v1"));
    EXPECT_EQ(approvals.clockOffset(), 4);
}

TEST_F(ApprovalsTest, StartPollsAtOnceThenOnTheTimerAndOnlyOnce) {
    // With no pairings, start does not poll; with one, it polls at once, then every 50 ms, and a
    // second start adds nothing.
    approvals.start(); // unpaired: nothing to poll
    EXPECT_FALSE(approvals.isPolling());

    pairAlice();
    startSignIn();
    approvals.setPollInterval(std::chrono::milliseconds(50));
    QSignalSpy changed(&approvals, &Approvals::changed);
    approvals.start();
    approvals.start(); // already polling: no second timer, no extra poll
    // The first changed comes from the immediate poll, which brings the sign-in.
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(approvals.requests().size(), 1);
    ASSERT_TRUE(changed.wait(5000)); // the timer's poll
    approvals.stop();
    EXPECT_FALSE(approvals.isPolling());
}

// Replies the reference service never sends, from a scripted one.
class ApprovalsScriptedTest : public ::testing::Test {
protected:
    // Every test starts paired through the scripted "pair" reply, with the pairing's first poll
    // settled as settle does.
    void SetUp() override {
        Clock::setCurrent(&deviceClock);
        scripted.answers["pair"] = {200, R"({"ok":true,"device":"dev-1","username":"alice"})"};
        QSignalSpy changed(&approvals, &Approvals::changed);
        EXPECT_EQ(await(approvals.pair(scripted.url() + "/authn/pair?t=tok", "Phone")),
                  std::nullopt);
        approvals.stop();
        while (changed.size() < 2 && changed.wait(5000)) {
        }
    }
    void TearDown() override { Clock::setCurrent(nullptr); }

    // Sets the reply for the following polls; an empty date sends no Date header.
    void pendingReply(const QByteArray& body, const QByteArray& date = {}) {
        scripted.answers["pending"] = {200, body, date};
    }

    ManualClock deviceClock{kStart};
    test::ScriptedAuthnService scripted;
    test::MemorySecureBox box;
    test::MemoryPreferences preferences;
    Approvals approvals{box, preferences};
};

TEST_F(ApprovalsScriptedTest, SecondsLeftIsClampedAndMissingFieldsAreEmpty) {
    // seconds_left above 999 shows as 999, fractional choices truncate, a request missing choices
    // and seconds_left is kept with none, and an item that is not an object is dropped.
    pendingReply(R"({"requests":[
        {"challenge":"a","agent":"Chrome","ip":"10.1.2.3","choices":[12,34.9,56],"seconds_left":5000},
        {"challenge":"b","choices":[1,2,3],"seconds_left":0},
        {"challenge":"c"},
        "not an object"]})");
    await(approvals.refresh());
    const QList<SignInRequest> requests = approvals.requests();
    ASSERT_EQ(requests.size(), 3);
    EXPECT_EQ(requests[0].secondsLeft(), 999);
    EXPECT_EQ(requests[0].choices, (QList<qint64>{12, 34, 56}));
    EXPECT_EQ(requests[0].ip, "10.1.2.3");
    EXPECT_EQ(requests[1].secondsLeft(), 0);
    EXPECT_FALSE(requests[1].isLive());
    EXPECT_EQ(requests[2].agent, "");
    EXPECT_EQ(requests[2].secondsLeft(), 0);

    // The full 5000 s are kept and only the shown value is capped: 4000 s later 1000 remain, shown
    // as 999; 999 s more leave 1.
    deviceClock.advanceSeconds(4000);
    EXPECT_EQ(requests[0].secondsLeft(), 999);
    deviceClock.advanceSeconds(999);
    EXPECT_EQ(requests[0].secondsLeft(), 1);
}

// A malformed request is skipped alone, null counts as absent, and a request without "choices"
// is kept with no numbers to pick.
TEST_F(ApprovalsScriptedTest, AMalformedRequestIsSkippedAloneAndNullCountsAsAbsent) {
    // Choices given as a string or holding a non-number, or seconds_left given as text, drop that
    // request alone; null seconds_left reads as 0, and null or missing choices as an empty list.
    pendingReply(R"({"requests":[
        {"challenge":"bad-choices","choices":"12","seconds_left":60},
        {"challenge":"bad-choice","choices":[1,"x"],"seconds_left":60},
        {"challenge":"bad-seconds","choices":[1,2,3],"seconds_left":"5"},
        {"challenge":"a","choices":[1,2,3],"seconds_left":60},
        {"challenge":"null-seconds","choices":[4,5,6],"seconds_left":null},
        {"challenge":"no-choices","agent":null,"seconds_left":60},
        {"challenge":"null-choices","choices":null,"seconds_left":60}]})");
    await(approvals.refresh());
    QStringList challenges;
    for (const SignInRequest& request : approvals.requests())
        challenges << request.challenge;
    EXPECT_EQ(challenges, (QStringList{"a", "null-seconds", "no-choices", "null-choices"}));
    EXPECT_EQ(approvals.requests()[0].choices, (QList<qint64>{1, 2, 3}));
    EXPECT_EQ(approvals.requests()[1].secondsLeft(), 0);
    EXPECT_TRUE(approvals.requests()[2].choices.isEmpty());
    EXPECT_EQ(approvals.requests()[2].agent, "");
    // Live with 60 s left, though there are no numbers to pick.
    EXPECT_TRUE(approvals.requests()[2].isLive());
    EXPECT_TRUE(approvals.requests()[3].choices.isEmpty());

    // A "requests" that is no list, or a reply that is no JSON object: the pairing brings nothing.
    for (const QByteArray& body : {QByteArray(R"({"requests":{}})"), QByteArray("[1,2]")}) {
        // Each round first loads one request, so an empty list afterwards shows the bad reply
        // cleared it.
        pendingReply(R"({"requests":[{"challenge":"a","choices":[1,2,3],"seconds_left":60}]})");
        await(approvals.refresh());
        pendingReply(body);
        await(approvals.refresh());
        EXPECT_TRUE(approvals.requests().isEmpty()) << body.toStdString();
    }
}

// A wipe or a forget while a poll waits for its reply: that poll's answer is dropped, so the
// requests of a removed pairing do not come back.
TEST_F(ApprovalsScriptedTest, APollStartedBeforeAWipeOrAForgetIsDropped) {
    pendingReply(R"({"requests":[{"challenge":"a","choices":[1,2,3],"seconds_left":60}]})");
    for (const char* removal : {"wipe", "forget"}) {
        SCOPED_TRACE(removal);
        // The wipe round leaves no pairing, so the forget round pairs again first.
        if (approvals.pairings().isEmpty()) {
            ASSERT_EQ(await(approvals.pair(scripted.url() + "/authn/pair?t=tok", "Phone")),
                      std::nullopt);
            approvals.stop();
        }
        // The poll is started but not awaited, so its reply is handled only after the removal.
        auto polling = approvals.refresh();
        if (QString(removal) == "wipe")
            await(approvals.wipe());
        else
            await(approvals.forget(approvals.pairings().first()));
        await(std::move(polling));
        EXPECT_TRUE(approvals.pairings().isEmpty());
        EXPECT_TRUE(approvals.requests().isEmpty());
    }
}

TEST_F(ApprovalsScriptedTest, ADateHeaderWithItsMonthInCapitalsChangesNothing) {
    // The month in capitals is not read, so no offset is learned; the same date in normal form, 7
    // s ahead, gives 7.
    pendingReply("{}", service::formatHttpDate(kStart + 7'000).toUpper()); // "... JUN 2025 ..."
    await(approvals.refresh());
    EXPECT_EQ(approvals.clockOffset(), std::nullopt);

    pendingReply("{}", service::formatHttpDate(kStart + 7'000));
    await(approvals.refresh());
    EXPECT_EQ(approvals.clockOffset(), 7);

    // 2.9 s behind truncates to -2: the clocks agree.
    deviceClock.setMillis(kStart + 900);
    pendingReply("{}", service::formatHttpDate(kStart - 2'000));
    await(approvals.refresh());
    EXPECT_EQ(approvals.clockOffset(), std::nullopt);
}

TEST_F(ApprovalsScriptedTest, AnAnswerWithoutStatusHasEnded) {
    pendingReply(R"({"requests":[{"challenge":"a","choices":[1,2,3],"seconds_left":60}]})");
    await(approvals.refresh());
    const SignInRequest request = approvals.requests().first();
    // A 500 reply whose body has no "status" is reported as ended.
    scripted.answers["respond"] = {500, R"({"error":"boom"})"};
    EXPECT_EQ(await(approvals.respond(request, true, 2)), kEnded);
    // "error" is recorded like any outcome: the request does not come back in this run.
    await(approvals.refresh());
    EXPECT_TRUE(approvals.requests().isEmpty());
}

} // namespace
} // namespace keywell
