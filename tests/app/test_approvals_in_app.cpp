// Sign-in approvals inside the running app: the root with its lifecycle and lock, the home shell
// with its badge and tabs, and a real Approvals talking to the reference service in this process
// on 127.0.0.1.
#include "app_fixture.h"
#include "home_shell.h"
#include "screens/handle_code.h"
#include "screens/scan_screen.h"
#include "service/running_service.h"
#include "support/qr_image.h"
#include "ui/badge.h"

#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using namespace keywell;
using namespace keywell::test;

namespace {

constexpr qint64 startMillis = 1'700'000'000'000; // the fixture's device clock

class ApprovalsInAppTest : public AppFixture {
protected:
    // The app unlocked with its shell drawn; polling runs every 50 ms instead of 3 s.
    HomeShell* unlocked() {
        {
            AppLock lock;
            await(lock.setPin("123456"));
        }
        start();
        approvals()->setPollInterval(std::chrono::milliseconds(50));
        await(root->services().lock->tryPin("123456"));
        return drawnShell();
    }
    HomeShell* drawnShell() {
        auto* shell = qobject_cast<HomeShell*>(root->home());
        EXPECT_NE(shell, nullptr);
        if (shell != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); }));
        }
        return shell;
    }
    Approvals* approvals() const { return root->services().approvals; }
    void pairAlice(QWidget* context) {
        const QString link = service.pairLink(service.token("alice"));
        EXPECT_TRUE(await(handleCode(context, root->services(), link)));
    }
    // Polls that end within a quarter of a second (each poll notifies when it ends), after a
    // poll that was already on its way has had time to come back.
    int pollsWithin250ms() {
        QTest::qWait(100);
        QSignalSpy polls(approvals(), &Approvals::changed);
        QTest::qWait(250);
        return int(polls.size());
    }

    // Clicks the button once it is on screen (pages and sheets open through the event loop).
    void click(const QString& name) {
        QAbstractButton* button = nullptr;
        ASSERT_TRUE(QTest::qWaitFor([&] {
            button = find<QAbstractButton>(name);
            return button != nullptr && button->isVisible();
        })) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    void TearDown() override { ScanScreen::setScreenGrab(nullptr); }

    RunningService service{startMillis};
};

} // namespace

TEST_F(ApprovalsInAppTest, PairingFromAnyTabShowsTheApproveTabAndPollingRuns) {
    HomeShell* shell = unlocked();
    EXPECT_EQ(shell->currentTab(), HomeShell::CodesTab);
    EXPECT_FALSE(approvals()->isPolling()); // nothing to poll without a pairing

    pairAlice(shell);
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    EXPECT_NE(find("approvals-screen"), nullptr);
    EXPECT_TRUE(approvals()->isPolling());
    EXPECT_GT(pollsWithin250ms(), 0);
}

// The whole road, by clicks only: the invitation, the add menu, the scanner reading the demo
// page's pairing code off the screen, then a sign-in approved by its number.
TEST_F(ApprovalsInAppTest, PairFromTheScreenAndApproveASignInByItsNumber) {
    const QImage screenWithCode = qrImage(service.pairLink(service.token("alice")));
    ScanScreen::setScreenGrab([=] { return QList<QImage>{screenWithCode}; });
    HomeShell* shell = unlocked();
    shell->selectTab(HomeShell::ApproveTab);

    click("approvals-pair");
    click("add-pair");
    click("scan-screen-read");
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return find("approvals-waiting") != nullptr && find("approvals-waiting")->isVisible();
    }));
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    ASSERT_EQ(approvals()->pairings().size(), 1);
    EXPECT_NE(find("pairing-" + approvals()->pairings()[0].device), nullptr);

    const auto signIn = service.authn.startSignIn("alice", "Firefox", "127.0.0.1").body;
    const QString challenge = QString::fromStdString(signIn["challenge"].get<std::string>());
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("req-" + challenge) != nullptr; }));
    click("pick-" + QString::number(signIn["number"].get<int>()));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return service.authn.signInStatus(challenge).body["status"] == "approved"; }));
    EXPECT_TRUE(QTest::qWaitFor([&] { return find("req-" + challenge) == nullptr; }));
}

TEST_F(ApprovalsInAppTest, TheBadgeCountsLiveRequestsOnly) {
    HomeShell* shell = unlocked();
    pairAlice(shell);
    shell->selectTab(HomeShell::CodesTab);
    auto* badge = find<ui::Badge>("tab-approve-badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());

    service.authn.startSignIn("alice", "Firefox", "127.0.0.1");
    service.authn.startSignIn("alice", "Chromium", "127.0.0.1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return badge->isVisible() && badge->count() == 2; }));
    EXPECT_EQ(badge->text(), "2");

    // Run out on the device's clock: the badge goes at its next recount, even while the
    // requests are still held (polling stopped, so nothing fetches them again).
    approvals()->stop();
    QTest::qWait(100); // a poll on its way when polling stopped
    clock.advanceSeconds(121);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !badge->isVisible(); }, 3000));
    EXPECT_EQ(approvals()->requests().size(), 2);
}

TEST_F(ApprovalsInAppTest, NoPollsWhileMinimisedAndAgainAfterRestoring) {
    pairAlice(unlocked());
    ASSERT_TRUE(approvals()->isPolling());

    window->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(approvals()->isPolling());
    EXPECT_EQ(pollsWithin250ms(), 0);

    window->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(approvals()->isPolling());
    EXPECT_GT(pollsWithin250ms(), 0);
}

TEST_F(ApprovalsInAppTest, NoPollsWhileLockedAndAgainAfterUnlocking) {
    pairAlice(unlocked());
    ASSERT_TRUE(approvals()->isPolling());

    QTest::mouseClick(find<QToolButton>("lock-now"), Qt::LeftButton);
    EXPECT_EQ(homeName(), "lock-screen");
    EXPECT_FALSE(approvals()->isPolling());
    EXPECT_EQ(pollsWithin250ms(), 0);

    // Restoring the window while locked fetches nothing either.
    window->setWindowState(Qt::WindowMinimized);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(homeName(), "lock-screen");
    EXPECT_EQ(pollsWithin250ms(), 0);

    await(root->services().lock->tryPin("123456"));
    drawnShell();
    EXPECT_TRUE(approvals()->isPolling());
    EXPECT_GT(pollsWithin250ms(), 0);
}
