/*
 * Drives the unlocked home shell through the app fixture: switching tabs and the add button, the
 * approvals badge, the title bar order, and links from outside the app. Links are pushed onto
 * olvaLinkQueue, either before start() while the app is locked or after unlock. The tests then
 * answer the confirmation dialog each link opens through answerLinkDialog and check which texts
 * reached the handler set with setCodeHandler. The queue is expected to be empty once every link
 * has been handled or refused.
 */
#include "app_fixture.h"
#include "family/core/link.h"
#include "home_shell.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <algorithm>

using namespace keywell;
using namespace keywell::test;

namespace {

class HomeShellTest : public AppFixture {
protected:
    // Stores PIN 123456 with a scoped AppLock before start(), so the app opens on its lock screen.
    // It then unlocks through the running app's lock service and waits until the shell reports it
    // has started.
    HomeShell* unlocked() {
        {
            AppLock lock;
            await(lock.setPin("123456"));
        }
        start();
        await(root->services().lock->tryPin("123456"));
        // home() is cast without a check; the tests rely on the unlocked home being the shell.
        auto* shell = static_cast<HomeShell*>(root->home());
        EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); })); // its first frame
        return shell;
    }
    // Answers the dialog that a link from outside the app opens; gives the text it showed.
    QString answerLinkDialog(const char* button) {
        // Polls until a visible button with that object name exists anywhere under root. If none
        // appears, an empty string is returned, so a following contains() check fails as well.
        QPushButton* answer = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] {
            answer = root->findChild<QPushButton*>(QLatin1String(button));
            return answer != nullptr && answer->isVisible();
        }));
        if (answer == nullptr)
            return {};
        // Labels are read before the click, while the dialog is still shown; only visible ones are
        // joined, one per line.
        QStringList shown;
        for (const QLabel* label : answer->window()->findChildren<QLabel*>()) {
            if (label->isVisible())
                shown << label->text();
        }
        QTest::mouseClick(answer, Qt::LeftButton);
        // A zero wait runs pending events after the click, before the text goes back to the
        // caller.
        QTest::qWait(0);
        return shown.join('\n');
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
    // QPointer turns null once the codes screen is destroyed, which is how leaving the tab is
    // checked to dispose of it; coming back to codes builds a new one.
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

TEST_F(HomeShellTest, TitleBarEndsWithLockThenHelpAndAppsWhichOpensTheAppsPage) {
    unlocked();
    QWidget* bar = find("title-bar");
    ASSERT_NE(bar, nullptr);
    QList<int> order; // left edges, in the title bar
    for (const char* name : {"lock-now", "olva-help-button", "olva-apps"}) {
        QWidget* control = find(name);
        ASSERT_NE(control, nullptr) << name;
        EXPECT_TRUE(bar->isAncestorOf(control)) << name;
        // Each x is the control's left edge in bar coordinates, so ascending order means lock-now,
        // then help, then apps from left to right.
        order << control->mapTo(bar, QPoint()).x();
    }
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));

    QTest::mouseClick(find<QToolButton>("olva-apps"), Qt::LeftButton);
    QWidget* page = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] {
        page = find("olva-apps-page");
        return page != nullptr && page->isVisible();
    }));
    EXPECT_NE(find("home-shell"), nullptr); // over the current page, which stays
}

TEST_F(HomeShellTest, LinksQueuedWhileLockedAreDrainedInOrderAfterUnlock) {
    QStringList handled;
    // Clears entries left from earlier runs before queuing three links, one of them of an unknown
    // kind.
    olvaLinkQueue().set({});
    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/A?secret=X"}}});
    olvaLinkQueue().push({"unknown", {{"uri", "dropped"}}});
    olvaLinkQueue().push({"pair", {{"t", "tok"}}});
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    start();
    // Three pushes leave two entries: the unknown kind is not kept, and neither remaining link is
    // handled before the PIN.
    EXPECT_EQ(olvaLinkQueue().value().size(), 2); // nothing happens while locked
    await(root->services().lock->tryPin("123456"));
    auto* shell = static_cast<HomeShell*>(root->home());
    // The handler is set after unlock but before the shell has started; it records each text and
    // reports success.
    shell->setCodeHandler([&handled](QWidget*, QString text) -> QCoro::Task<bool> {
        handled << text;
        co_return true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); }));
    // Each link from outside waits for the user's yes, naming what it would add or pair with.
    EXPECT_TRUE(answerLinkDialog("dialog-action").contains("A"));
    EXPECT_TRUE(answerLinkDialog("dialog-action").contains("Pair with this sign-in service?"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return handled.size() == 2; }));
    EXPECT_EQ(handled,
              QStringList({"otpauth://totp/A?secret=X", "olvaauthenticator://open/pair?t=tok"}));
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab); // the pairing succeeded
}

TEST_F(HomeShellTest, AddLinkKeepsTheCodesTabAndApprovalsLinkSelectsApprove) {
    HomeShell* shell = unlocked();
    shell->setCodeHandler([](QWidget*, QString) -> QCoro::Task<bool> { co_return true; });
    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/A?secret=X"}}});
    answerLinkDialog("dialog-action");
    // processEvents lets the shell take the pushed link from the queue; the add link leaves the
    // tab on codes.
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->currentTab(), HomeShell::CodesTab);
    // The approvals link is not answered through a dialog here, yet the tab switches once events
    // run.
    olvaLinkQueue().push({"approvals", {}});
    QCoreApplication::processEvents();
    EXPECT_EQ(shell->currentTab(), HomeShell::ApproveTab);
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
}

TEST_F(HomeShellTest, ALinkFromOutsideActsOnlyAfterTheUserSaysYes) {
    HomeShell* shell = unlocked();
    QStringList handled;
    shell->setCodeHandler([&handled](QWidget*, QString text) -> QCoro::Task<bool> {
        handled << text;
        co_return true;
    });
    // Cancel is pressed on each dialog, so the handler must never run and the tab stays on codes;
    // the pair dialog names the service given as s.
    olvaLinkQueue().push({"pair", {{"t", "tok"}, {"s", "https://sign-in.example"}}});
    const QString asked = answerLinkDialog("dialog-cancel");
    EXPECT_TRUE(asked.contains("https://sign-in.example")) << asked.toStdString();
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_EQ(shell->currentTab(), HomeShell::CodesTab);

    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/Acme:ann?secret=JBSWY3DP"}}});
    // The add dialog names the issuer taken from the account label.
    EXPECT_TRUE(answerLinkDialog("dialog-cancel").contains("Acme"));
    EXPECT_TRUE(handled.isEmpty());
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
}

TEST_F(HomeShellTest, AFloodOfLinksAsksAtMostOnceForEachKindAndOneQuestionAtATime) {
    QStringList handled;
    olvaLinkQueue().set({});
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    start();
    // While locked, a web page starts thousands of links.
    for (int i = 0; i < 3000; ++i) {
        olvaLinkQueue().push(
            {"add", {{"uri", QStringLiteral("otpauth://totp/Old%1?secret=X").arg(i)}}});
        olvaLinkQueue().push({"pair", {{"t", QStringLiteral("old%1").arg(i)}}});
    }
    olvaLinkQueue().push({"add", {{"uri", "otpauth://totp/Newest?secret=X"}}});
    // 6001 pushes leave two entries, one per kind. The last add pushed, Newest, came after the
    // last pair, old2999, and the handled order below follows that.
    EXPECT_EQ(olvaLinkQueue().value().size(), 2);
    await(root->services().lock->tryPin("123456"));
    auto* shell = static_cast<HomeShell*>(root->home());
    shell->setCodeHandler([&handled](QWidget*, QString text) -> QCoro::Task<bool> {
        handled << text;
        // Returning false reports the link as not handled; each link is still asked about once and
        // the queue still ends empty.
        co_return false;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); }));
    // Counts action buttons under root, one for each open dialog.
    const auto dialogsOpen = [&] {
        return root->findChildren<QPushButton*>("dialog-action").size();
    };
    EXPECT_TRUE(answerLinkDialog("dialog-action").contains("Pair with this sign-in service?"));
    // Links that come while a question is open wait for it, the latest of each kind.
    for (int i = 0; i < 100; ++i)
        olvaLinkQueue().push({"pair", {{"t", QStringLiteral("later%1").arg(i)}}});
    QTest::qWait(50);
    // The hundred pairs pushed while a question was open bring no second dialog.
    EXPECT_EQ(dialogsOpen(), 1);
    EXPECT_TRUE(answerLinkDialog("dialog-action").contains("Newest"));
    EXPECT_TRUE(answerLinkDialog("dialog-action").contains("Pair with this sign-in service?"));
    QTest::qWait(50);
    EXPECT_EQ(dialogsOpen(), 0);
    // Of the hundred later pairs only the last, later99, is asked about and handled.
    EXPECT_EQ(handled, QStringList({"olvaauthenticator://open/pair?t=old2999",
                                    "otpauth://totp/Newest?secret=X",
                                    "olvaauthenticator://open/pair?t=later99"}));
    EXPECT_TRUE(olvaLinkQueue().value().isEmpty());
}
