// The approvals screen against the reference service running in this process on 127.0.0.1.
#include "approvals_screen_fixture.h"

#include <QScrollArea>
#include <QWheelEvent>

namespace keywell {
namespace {

using test::await;

// All setup lives in the fixture; each test decides whether to pair before show().
class ApprovalsScreenTest : public test::ApprovalsScreenFixture {};

TEST_F(ApprovalsScreenTest, UnpairedShowsOnlyTheInvitationWhoseButtonAsksForTheAddMenu) {
    show();
    EXPECT_TRUE(shown("approvals-invite"));
    EXPECT_FALSE(shown("approvals-waiting"));
    EXPECT_FALSE(shown("approvals-pairings"));
    // No request cards are shown; card names start with "req-".
    EXPECT_TRUE(screen->findChildren<QWidget*>(QRegularExpression("^req-")).isEmpty());

    // Clicking the invitation emits pairRequested once; this test checks only the signal.
    QSignalSpy pairRequested(screen.data(), &ApprovalsScreen::pairRequested);
    click("approvals-pair");
    EXPECT_EQ(pairRequested.size(), 1);
}

TEST_F(ApprovalsScreenTest, PairedWithNothingWaitingShowsTheWaitingBlockAndTheList) {
    // Paired before show(), so the screen loads with the pairing already in place.
    const Pairing alice = pair("alice");
    show();
    EXPECT_FALSE(shown("approvals-invite"));
    EXPECT_TRUE(shown("approvals-waiting"));
    EXPECT_TRUE(shown("approvals-pairings"));
    QWidget* row = find("pairing-" + alice.device);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->findChild<QLabel*>("pairing-username")->text(), "alice");
    // The host label shows the host part of the pairing's server.
    EXPECT_EQ(row->findChild<QLabel*>("pairing-host")->text(), "127.0.0.1");
    // There is no lost-pairing notice while the service still knows the device.
    EXPECT_EQ(row->findChild<QLabel*>("pairing-lost"), nullptr);
}

TEST_F(ApprovalsScreenTest, ARequestGetsItsCardWithANumberButtonPerChoiceAndDeny) {
    pair("alice");
    show();
    const auto signIn = startSignIn();
    // Polling was stopped after pairing, so the request appears only after this refresh.
    refreshByButton();

    QWidget* card = find("req-" + signIn.challenge);
    ASSERT_NE(card, nullptr);
    EXPECT_TRUE(card->isVisible());
    EXPECT_FALSE(shown("approvals-waiting"));
    EXPECT_EQ(card->findChild<QLabel*>("request-origin")->text(), "Firefox on Linux · 127.0.0.1");
    // The full time is left right after the poll, since the device clock has not moved.
    EXPECT_EQ(card->findChild<QLabel*>("countdown")->text(), "120 s left");
    const QList<QAbstractButton*> picks =
        card->findChildren<QAbstractButton*>(QRegularExpression("^pick-"));
    // One button per choice, in the service's order, each of a fixed size.
    ASSERT_EQ(picks.size(), signIn.choices.size());
    for (int i = 0; i < picks.size(); ++i) {
        EXPECT_EQ(picks[i]->objectName(), "pick-" + QString::number(signIn.choices[i]));
        EXPECT_EQ(picks[i]->size(), QSize(78, 64));
    }
    EXPECT_NE(card->findChild<QAbstractButton*>("deny"), nullptr);
}

TEST_F(ApprovalsScreenTest, AnIpThatIsEmptyLeavesTheAgentAlone) {
    pair("alice");
    show();
    // With an empty IP, the origin label shows the agent alone, without the separator.
    const auto signIn = startSignIn("alice", QString());
    refreshByButton();
    QWidget* card = find("req-" + signIn.challenge);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QLabel*>("request-origin")->text(), "Firefox on Linux");
}

// While the service does not answer, the tab says so instead of "nothing waiting"; the next poll
// it answers takes that back.
TEST_F(ApprovalsScreenTest, AServiceThatCannotBeReachedIsSaidUntilAPollGetsThrough) {
    pair("alice");
    show();
    EXPECT_TRUE(shown("approvals-waiting"));
    EXPECT_FALSE(shown("approvals-unreachable"));

    // Once the service is down the poll fails. The unreachable notice replaces the waiting block,
    // but the pairing list stays.
    service.shutDown();
    refreshByButton();
    EXPECT_TRUE(shown("approvals-unreachable"));
    EXPECT_FALSE(shown("approvals-waiting"));
    EXPECT_TRUE(shown("approvals-pairings"));

    // After a restart, the next poll that gets through clears the notice and shows the new
    // request.
    service.restart();
    const auto signIn = startSignIn();
    refreshByButton();
    EXPECT_FALSE(shown("approvals-unreachable"));
    EXPECT_TRUE(shown("req-" + signIn.challenge));

    service.shutDown();
    refreshByButton();
    EXPECT_TRUE(shown("approvals-unreachable"));
    service.restart();
    // Forgetting the last pairing leaves nothing to poll; the notice goes and the invitation
    // returns.
    await(approvals.forget(approvals.pairings().constFirst()));
    EXPECT_FALSE(shown("approvals-unreachable")) << "nothing is left to reach";
    EXPECT_TRUE(shown("approvals-invite"));
}

// Each answer: what is tapped, the message, and where the sign-in stands at the service.
TEST_F(ApprovalsScreenTest, AnsweringShowsTheOutcomeAndRemovesTheCard) {
    enum class Tap { Right, Wrong, Deny };
    const struct {
        Tap tap;
        const char* message;
        const char* status;
    } cases[] = {
        {Tap::Right, "Approved — the sign-in can continue.", "approved"},
        {Tap::Wrong, "Wrong number — that sign-in was blocked.", "denied"},
        {Tap::Deny, "Declined — that sign-in was blocked.", "denied"},
    };
    pair("alice");
    show();
    for (const auto& c : cases) {
        const auto signIn = startSignIn();
        refreshByButton();
        QWidget* card = find("req-" + signIn.challenge);
        ASSERT_NE(card, nullptr);
        // wrong ends as the last choice that differs from the right number.
        int wrong = 0;
        for (int choice : signIn.choices)
            if (choice != signIn.number)
                wrong = choice;
        const QString button = c.tap == Tap::Deny    ? QStringLiteral("deny")
                               : c.tap == Tap::Right ? "pick-" + QString::number(signIn.number)
                                                     : "pick-" + QString::number(wrong);
        // Clicked within the card, since the pick- and deny names repeat on every card.
        click(button, card);
        EXPECT_TRUE(waitForMessage(QString::fromUtf8(c.message))) << c.message;
        // At the service, a wrong pick is recorded the same way as a deny.
        EXPECT_EQ(statusAtService(signIn.challenge), c.status);
        EXPECT_TRUE(waitFor([&] { return find("req-" + signIn.challenge) == nullptr; }));
        EXPECT_TRUE(shown("approvals-waiting"));
    }
}

TEST_F(ApprovalsScreenTest, TheCountdownMovesEachSecondAndTheCardGoesAtZeroWithoutAPoll) {
    pair("alice");
    show();
    const auto signIn = startSignIn();
    refreshByButton();
    QWidget* card = find("req-" + signIn.challenge);
    ASSERT_NE(card, nullptr);
    auto* countdown = card->findChild<QLabel*>("countdown");

    // Only the device clock moves. The label has up to 3 s of real time to catch up and show 1 s
    // left.
    deviceClock.advanceSeconds(119);
    EXPECT_TRUE(waitFor([&] { return countdown->text() == "1 s left"; }, 3000));
    EXPECT_TRUE(find("req-" + signIn.challenge)->isVisible());

    // Polls are counted from here: at zero the card must go without any poll.
    QSignalSpy polls(&approvals, &Approvals::changed);
    deviceClock.advanceSeconds(1);
    EXPECT_TRUE(waitFor([&] { return find("req-" + signIn.challenge) == nullptr; }, 3000));
    EXPECT_TRUE(shown("approvals-waiting"));
    EXPECT_EQ(polls.size(), 0);
    // Expiry hides the card, but the request is still held by the store.
    EXPECT_EQ(approvals.requests().size(), 1); // still held; simply no longer live
}

TEST_F(ApprovalsScreenTest, RemovingAPairingAsksFirstAndOnlyRemoveForgetsIt) {
    const Pairing alice = pair("alice");
    show();
    // The remove button is searched for under alice's row only.
    click("remove", find("pairing-" + alice.device));
    ASSERT_TRUE(waitFor([&] { return shown("dialog"); }));
    EXPECT_EQ(find<QLabel>("dialog-title")->text(), "Stop approving sign-ins for this account?");
    EXPECT_EQ(find<QLabel>("dialog-text")->text(),
              "You can pair again any time from your security page.");
    click("dialog-cancel");
    EXPECT_TRUE(waitFor([&] { return !shown("dialog"); }));
    // A short wait, so that a removal arriving late after cancel would still be caught below.
    QTest::qWait(100);
    EXPECT_EQ(approvals.pairings().size(), 1);
    // Cancel left the device known at the service as well.
    EXPECT_TRUE(service.authn.store()->device(alice.device).has_value());

    click("remove", find("pairing-" + alice.device));
    ASSERT_TRUE(waitFor([&] { return shown("dialog"); }));
    // Confirming forgets the pairing both on the device and at the service.
    click("dialog-action");
    EXPECT_TRUE(waitFor([&] { return shown("approvals-invite"); }));
    EXPECT_TRUE(approvals.pairings().isEmpty());
    EXPECT_FALSE(shown("approvals-pairings"));
    EXPECT_FALSE(shown("approvals-waiting"));
    EXPECT_FALSE(service.authn.store()->device(alice.device).has_value());
}

TEST_F(ApprovalsScreenTest, APairingTheServiceNoLongerKnowsSaysSoOnItsRow) {
    // A stored pairing whose device the service has never seen: its polls get 401.
    Pairing ghost{service.url(), "ghost-device", "bob",
                  "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="};
    // Written into the box before show(), which loads it; the service has never seen this device,
    // so its polls are refused.
    box.values.insert("pairings.v1", QString::fromStdString(
                                         nlohmann::ordered_json::array({ghost.toJson()}).dump()));
    show();
    // The lost notice appears only after a poll gets that refusal.
    refreshByButton();
    QWidget* row = find("pairing-ghost-device");
    ASSERT_NE(row, nullptr);
    auto* notice = row->findChild<QLabel*>("pairing-lost");
    ASSERT_NE(notice, nullptr);
    // The notice names the pairing's username.
    EXPECT_EQ(notice->text(), "This computer is no longer paired with bob.");
}

TEST_F(ApprovalsScreenTest, AServerThatIsNoUriShowsWholeAsTheSubtitle) {
    // A server string that does not parse as a URI is shown unchanged as the host.
    Pairing odd{"not a uri", "odd-device", "carol", "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="};
    box.values.insert("pairings.v1",
                      QString::fromStdString(nlohmann::ordered_json::array({odd.toJson()}).dump()));
    show();
    EXPECT_EQ(find("pairing-odd-device")->findChild<QLabel*>("pairing-host")->text(), "not a uri");
}

// F5, a drag down from the top of the list, and the wheel turned on past the top each poll once.
TEST_F(ApprovalsScreenTest, RefreshesByF5PullAndWheel) {
    pair("alice");
    show();
    auto* viewport = find<QScrollArea>("approvals-list")->viewport();
    // Each round starts a sign-in, runs the gesture and waits for its card to appear. All held
    // requests are then answered with false, so no card is left live for the next round.
    const auto pollOnce = [&](const std::function<void()>& gesture, const char* name) {
        const auto signIn = startSignIn();
        gesture();
        EXPECT_TRUE(waitFor([&] { return find("req-" + signIn.challenge) != nullptr; })) << name;
        EXPECT_TRUE(waitFor([&] { return !screen->isRefreshing(); })) << name;
        for (const SignInRequest& request : approvals.requests())
            await(approvals.respond(request, false, std::nullopt));
    };

    pollOnce(
        [&] {
            // The key goes to the active window, so the window is made active first.
            QApplication::setActiveWindow(window);
            QTest::keyClick(window, Qt::Key_F5);
        },
        "F5");
    pollOnce(
        [&] {
            // Presses near the top of the viewport and drags down in 10 px steps to 120 px. The
            // indicator must show during the drag, and the release starts the poll.
            const QPoint from(viewport->width() / 2, 20);
            QTest::mousePress(viewport, Qt::LeftButton, {}, from);
            for (int dy = 10; dy <= 120; dy += 10)
                QTest::mouseMove(viewport, from + QPoint(0, dy));
            EXPECT_TRUE(shown("refresh-indicator"));
            QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 120));
        },
        "drag");
    pollOnce(
        [&] {
            // Three wheel notches of 120 each, turning toward the top while the list is already
            // there.
            for (int i = 0; i < 3; ++i) {
                QWheelEvent wheel(QPointF(50, 50), viewport->mapToGlobal(QPointF(50, 50)), QPoint(),
                                  QPoint(0, 120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase,
                                  false);
                QApplication::sendEvent(viewport, &wheel);
            }
        },
        "wheel");

    // A short drag is no pull.
    QSignalSpy polls(&approvals, &Approvals::changed);
    // A 40 px drag: after 200 ms there must be no poll and no indicator.
    const QPoint from(viewport->width() / 2, 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    QTest::mouseMove(viewport, from + QPoint(0, 40));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, from + QPoint(0, 40));
    QTest::qWait(200);
    EXPECT_EQ(polls.size(), 0);
    EXPECT_FALSE(shown("refresh-indicator"));
}

} // namespace
} // namespace keywell
