#include "app_fixture.h"
#include "home_shell.h"
#include "link/olva_link.h"

#include <QTest>
#include <QToolButton>

using namespace keywell;
using namespace keywell::test;

namespace {

class HomeShellTest : public AppFixture {
protected:
    HomeShell* unlocked() {
        {
            AppLock lock;
            await(lock.setPin("123456"));
        }
        start();
        await(root->services().lock->tryPin("123456"));
        auto* shell = static_cast<HomeShell*>(root->home());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); })); // its first frame
        return shell;
    }
};

} // namespace

TEST_F(HomeShellTest, AddButtonOnlyOnTheCodesTabAndLeftTabsAreDisposed) {
    HomeShell* shell = unlocked();
    EXPECT_EQ(shell->currentTab(), HomeShell::CodesTab);
    auto* fab = find("fab-add");
    ASSERT_NE(fab, nullptr);
    EXPECT_TRUE(fab->isVisible());
    EXPECT_EQ(fab->toolTip(), "Add account");
    QPointer<QWidget> codes = find("codes-screen");

    QTest::mouseClick(find<QToolButton>("tab-approve"), Qt::LeftButton);
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    EXPECT_FALSE(fab->isVisible());
    EXPECT_TRUE(codes.isNull());
    QTest::mouseClick(find<QToolButton>("tab-settings"), Qt::LeftButton);
    EXPECT_FALSE(fab->isVisible());
    QTest::mouseClick(find<QToolButton>("tab-codes"), Qt::LeftButton);
    EXPECT_TRUE(fab->isVisible());
    EXPECT_NE(find("codes-screen"), nullptr);
}

TEST_F(HomeShellTest, BadgeHiddenWithoutLiveRequests) {
    HomeShell* shell = unlocked();
    EXPECT_EQ(shell->liveRequestCount(), 0);
    auto* badge = find("tab-approve-badge");
    ASSERT_NE(badge, nullptr);
    EXPECT_FALSE(badge->isVisible());
}

TEST_F(HomeShellTest, LinksQueuedWhileLockedAreDrainedInOrderAfterUnlock) {
    QStringList handled;
    olvaLinkQueue().set({});
    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/A?secret=X"}}});
    olvaLinkQueue().push({"unknown", {{"uri", "dropped"}}});
    olvaLinkQueue().push({"pair", {{"t", "tok"}}});
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    start();
    EXPECT_EQ(olvaLinkQueue().value().size(), 3); // nothing happens while locked
    await(root->services().lock->tryPin("123456"));
    auto* shell = static_cast<HomeShell*>(root->home());
    shell->setCodeHandler([&handled](QWidget*, QString text) -> QCoro::Task<bool> {
        handled << text;
        co_return true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); }));
    EXPECT_EQ(handled,
              QStringList({"otpauth://totp/A?secret=X", "olvaauthenticator://open/pair?t=tok"}));
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab); // the pairing succeeded
}

TEST_F(HomeShellTest, AddLinkKeepsTheCodesTabAndApprovalsLinkSelectsApprove) {
    HomeShell* shell = unlocked();
    shell->setCodeHandler([](QWidget*, QString) -> QCoro::Task<bool> { co_return true; });
    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/A?secret=X"}}});
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->currentTab(), HomeShell::CodesTab);
    olvaLinkQueue().push({"approvals", {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
}
