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

#include <QApplication>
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

    // Keys as the platform delivers them to the active window.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    QString focusedName() const {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QString();
    }
    // Tab until `name` has the keyboard; the names passed on the way, in order.
    QStringList tabTo(const QString& name) {
        QStringList passed;
        for (int i = 0; i < 40 && focusedName() != name; ++i) {
            key(Qt::Key_Tab);
            passed << focusedName();
        }
        return passed;
    }
    struct SignIn {
        QString challenge;
        int number = 0;
        QList<int> choices;
    };
    SignIn startSignIn() {
        const auto body = service.authn.startSignIn("alice", "Firefox", "127.0.0.1").body;
        SignIn signIn{QString::fromStdString(body["challenge"].get<std::string>()),
                      body["number"].get<int>(),
                      {}};
        for (const auto& choice : body["choices"])
            signIn.choices.append(choice.get<int>());
        [&] {
            ASSERT_TRUE(QTest::qWaitFor([&] { return find("req-" + signIn.challenge); }));
        }();
        return signIn;
    }
    QString status(const QString& challenge) {
        return QString::fromStdString(
            service.authn.signInStatus(challenge).body["status"].get<std::string>());
    }
    // What a control looks like with and without the keyboard on it.
    static bool looksFocused(QWidget* control) {
        control->clearFocus();
        QApplication::processEvents();
        const QImage plain = control->grab().toImage();
        control->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        return control->grab().toImage() != plain;
    }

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

// Without a mouse: the tab by keyboard, the numbers and "Deny" reached by Tab in reading order
// with a visible ring, Enter or Space answering, the digit keys picking by position, and the
// keyboard staying on the screen after an answer (never on "Lock now", where Space would lock).
TEST_F(ApprovalsInAppTest, SignInsApprovedAndDeniedByKeyboardAlone) {
    HomeShell* shell = unlocked();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    pairAlice(shell);
    ASSERT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    shell->selectTab(HomeShell::CodesTab);

    // The "Approve" tab, by Tab and Enter.
    tabTo("tab-approve");
    EXPECT_TRUE(looksFocused(find("tab-approve")));
    key(Qt::Key_Return);
    ASSERT_EQ(shell->currentTab(), HomeShell::ApproveTab);

    SignIn first = startSignIn();
    find("tab-approve")->setFocus(Qt::TabFocusReason);
    const QStringList order = tabTo("pick-" + QString::number(first.choices[0]));
    // Reading order: the top bar, the refresh button, then the card's numbers left to right.
    EXPECT_EQ(order.last(), "pick-" + QString::number(first.choices[0]))
        << order.join(' ').toStdString();
    EXPECT_LT(order.indexOf("lock-now"), order.indexOf("approvals-refresh"));
    EXPECT_TRUE(looksFocused(find("pick-" + QString::number(first.choices[0]))));
    EXPECT_TRUE(looksFocused(find("deny")));
    find("pick-" + QString::number(first.choices[0]))->setFocus(Qt::TabFocusReason);
    QStringList rest;
    for (int i = 1; i < first.choices.size(); ++i) {
        key(Qt::Key_Tab);
        rest << focusedName();
    }
    key(Qt::Key_Tab);
    rest << focusedName();
    QStringList expected;
    for (int i = 1; i < first.choices.size(); ++i)
        expected << "pick-" + QString::number(first.choices[i]);
    expected << "deny";
    EXPECT_EQ(rest, expected);

    // Enter on the right number approves; the keyboard stays on the "Approve" screen.
    tabTo("pick-" + QString::number(first.number));
    key(Qt::Key_Return);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(first.challenge) == "approved"; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("req-" + first.challenge) == nullptr; }));
    EXPECT_NE(focusedName(), "lock-now");
    EXPECT_TRUE(find("approvals-screen")->isAncestorOf(QApplication::focusWidget()) ||
                focusedName() == "approvals-screen")
        << focusedName().toStdString();
    key(Qt::Key_Space);
    EXPECT_EQ(homeName(), "home-shell"); // Space did not lock

    // "Deny" by Tab and Space.
    SignIn second = startSignIn();
    tabTo("deny");
    key(Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(second.challenge) == "denied"; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find("req-" + second.challenge) == nullptr; }));
    EXPECT_NE(focusedName(), "lock-now");

    // The digit keys pick by position, also with the keyboard on the tabs.
    SignIn third = startSignIn();
    find("tab-approve")->setFocus(Qt::TabFocusReason);
    key(Qt::Key(Qt::Key_1 + third.choices.indexOf(third.number)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return status(third.challenge) == "approved"; }));
    EXPECT_EQ(homeName(), "home-shell");

    // In a short window the card and the pairings scroll: Tab goes on from "Deny" through
    // "Remove" (scrolled into view) and the tabs round to the top bar, never back into the list.
    window->resize(800, 360);
    root->resize(window->size());
    QApplication::processEvents();
    SignIn fourth = startSignIn();
    tabTo("deny");
    const QStringList after = tabTo("lock-now");
    EXPECT_EQ(after.last(), "lock-now") << after.join(' ').toStdString();
    EXPECT_EQ(after.first(), "remove") << after.join(' ').toStdString();
    EXPECT_FALSE(after.contains("deny")) << after.join(' ').toStdString();
    EXPECT_LT(after.indexOf("remove"), after.indexOf("tab-codes")) << after.join(' ').toStdString();
}
