// The app in the background: sign-in requests that arrive while the window is not active (a
// desktop notification through a fake notification service on a private bus, the click that
// brings up the "Approve" tab), the tray icon, and the lock after a time without input.
#include "app_fixture.h"
#include "app_tray.h"
#include "family/update/process_control.h"
#include "family/update/update_apply.h"
#include "home_shell.h"
#include "idle_lock.h"
#include "platform/freedesktop_notifier.h"
#include "screens/handle_code.h"
#include "service/running_service.h"
#include "sign_in_attention.h"
#include "store/desktop_settings.h"
#include "support/fake_notifications.h"
#include "termination_request.h"
#include "ui/system_tray.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <unistd.h>

using namespace keywell;
using namespace keywell::test;

namespace {

constexpr qint64 startMillis = 1'700'000'000'000; // the fixture's device clock

class BackgroundTest : public AppFixture {
protected:
    void TearDown() override { ui::overrideSystemTrayAvailable(std::nullopt); }

    // The app unlocked with its shell drawn; polling every 50 ms.
    HomeShell* unlocked() {
        {
            AppLock lock;
            await(lock.setPin("123456"));
        }
        start();
        approvals()->setPollInterval(std::chrono::milliseconds(50));
        await(lock()->tryPin("123456"));
        return shell();
    }
    HomeShell* shell() {
        auto* shell = qobject_cast<HomeShell*>(root->home());
        if (shell != nullptr) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return shell->isStarted(); }));
        }
        return shell;
    }
    Approvals* approvals() const { return root->services().approvals; }
    AppLock* lock() const { return root->services().lock; }
    void pairAlice() {
        EXPECT_TRUE(await(
            handleCode(root->home(), root->services(), service.pairLink(service.token("alice")))));
    }
    // Another window takes the focus, as when the user works in a browser.
    void elsewhere() {
        other = std::make_unique<QWidget>();
        other->show();
        other->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(other.get()));
        ASSERT_FALSE(window->isActiveWindow());
    }
    QString signIn(const char* agent) {
        const auto started = service.authn.startSignIn("alice", agent, "10.1.2.3").body;
        return QString::fromStdString(started["challenge"].get<std::string>());
    }
    bool polledRequests(int count) {
        return QTest::qWaitFor([&] { return approvals()->requests().size() == count; });
    }

    RunningService service{startMillis};
    std::unique_ptr<QWidget> other;
};

} // namespace

TEST_F(BackgroundTest, ARequestWhileTheWindowIsInactiveNotifiesOnceNamingOnlyTheAccount) {
    FakeNotifications fake;
    ASSERT_TRUE(fake.startDaemon());
    HomeShell* home = unlocked();
    ASSERT_NE(home, nullptr);
    root->attention()->setNotifier(
        std::make_unique<FreedesktopNotifier>(fake.bus(), QStringLiteral("TAVERO Authenticator")));
    pairAlice();
    home->selectTab(HomeShell::CodesTab);

    // Looking at the window: a request needs no notification.
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    signIn("Chromium");
    ASSERT_TRUE(polledRequests(1));
    elsewhere();
    QTest::qWait(200); // later polls bring the same request again
    EXPECT_TRUE(fake.notifications().isEmpty());

    signIn("Firefox");
    ASSERT_TRUE(polledRequests(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 1; }));
    QTest::qWait(200);
    ASSERT_EQ(fake.notifications().size(), 1) << "one notification per request";
    const QString call = fake.notifications().constFirst();
    const QString host = QUrl(service.url()).host();
    EXPECT_TRUE(
        call.contains("\"Sign-in request\" \"alice · " + host + "\" [\"default\", \"Open\"]"))
        << call.toStdString();
    // Nothing of the request leaves the app: not its numbers, browser or address.
    for (const SignInRequest& request : approvals()->requests())
        for (const qint64 choice : request.choices)
            EXPECT_FALSE(call.contains(QStringLiteral("\"%1\"").arg(choice)) ||
                         call.contains(QStringLiteral(" %1 ").arg(choice)));
    EXPECT_FALSE(call.contains("Firefox") || call.contains("10.1.2.3")) << call.toStdString();

    // The click brings the window up on the "Approve" tab.
    ASSERT_TRUE(fake.invoke(1, QStringLiteral("default")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->currentTab() == HomeShell::ApproveTab; }));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(BackgroundTest, AClickWhileLockedShowsTheApproveTabAfterTheUnlock) {
    FakeNotifications fake;
    ASSERT_TRUE(fake.startDaemon());
    ASSERT_NE(unlocked(), nullptr);
    root->attention()->setNotifier(
        std::make_unique<FreedesktopNotifier>(fake.bus(), QStringLiteral("TAVERO Authenticator")));
    pairAlice();
    elsewhere();
    signIn("Firefox");
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.notifications().size() == 1; }));

    lock()->lockNow();
    ASSERT_EQ(root->homeKind(), AuthApp::Home::Lock);
    ASSERT_TRUE(fake.invoke(1, QStringLiteral("default")));
    QTest::qWait(200);
    EXPECT_EQ(root->homeKind(), AuthApp::Home::Lock) << "the lock stays in front";

    await(lock()->tryPin("123456"));
    HomeShell* home = shell();
    ASSERT_NE(home, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return home->currentTab() == HomeShell::ApproveTab; }));
}

TEST_F(BackgroundTest, WithTheTrayClosingHidesTheWindowKeepsPollingAndLocksAsWhenMinimised) {
    ui::overrideSystemTrayAvailable(true);
    desktopSettings().setTrayEnabled(true);
    ASSERT_NE(unlocked(), nullptr);
    pairAlice();
    ASSERT_NE(root->tray()->icon(), nullptr);

    EXPECT_FALSE(window->close()) << "the close goes to the tray";
    EXPECT_FALSE(window->isVisible());
    EXPECT_TRUE(approvals()->isPolling()) << "sign-ins still arrive";
    signIn("Firefox");
    EXPECT_TRUE(polledRequests(1));

    // Open after longer than the automatic lock time (30 s): the lock screen.
    clock.advanceMillis(31'000);
    root->tray()->action("tray-open")->trigger();
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(root->homeKind(), AuthApp::Home::Lock);
    EXPECT_FALSE(approvals()->isPolling());
    EXPECT_FALSE(root->tray()->action("tray-lock")->isEnabled());

    // Quit lets the close through.
    QSignalSpy quit(root, &AuthApp::quitRequested);
    root->tray()->action("tray-quit")->trigger();
    EXPECT_EQ(quit.size(), 1);
    EXPECT_TRUE(window->close());
}

TEST_F(BackgroundTest, WithTheTrayASessionsEndOrSigtermEndsTheAppAndInstallsTheWaitingUpdate) {
    // The host's handling of SIGTERM, once for the process, ending whichever window is current.
    static QPointer<QWidget> hostWindow;
    static const bool handling = [] {
        host::onTerminationRequest([] { host::endApplication(hostWindow); });
        return true;
    }();
    ASSERT_TRUE(handling);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString program = dir.filePath("keywell");
    const QString package = dir.filePath("authenticator-2.zip");
    for (const QString& path : {program, package}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    const OlvaProcessControl saved = olvaProcessControl();
    QStringList started;
    int quits = 0;
    olvaProcessControl().programPath = [&] {
        return program;
    };
    olvaProcessControl().startDetached = [&](const QString& runner, const QStringList&) {
        started.append(runner);
        return true;
    };
    olvaProcessControl().quit = [&] {
        ++quits;
    };

    const struct {
        const char* name;
        bool inTray; // the window closed into the tray before
        std::function<void()> end;
    } cases[] = {
        // The handler serves one request per process; the ending it calls serves the other.
        {"SIGTERM", false,
         [] {
             ::kill(::getpid(), SIGTERM);
         }},
        {"SIGTERM's ending, window in the tray", true,
         [] {
             host::endApplication(hostWindow);
         }},
        // A session manager's end of the session reaches the app as the application's quit.
        {"session end", false,
         [] {
             QCoreApplication::quit();
         }},
        {"session end, window in the tray", true,
         [] {
             QCoreApplication::quit();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        started.clear();
        ui::overrideSystemTrayAvailable(true);
        desktopSettings().setTrayEnabled(true);
        ASSERT_NE(unlocked(), nullptr);
        hostWindow = window;
        _installOnExit(window, package, 2);
        if (c.inTray) {
            EXPECT_FALSE(window->close());
            ASSERT_FALSE(window->isVisible());
            ASSERT_TRUE(started.isEmpty()) << "hidden in the tray is no exit";
        }
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
        guard.start(10'000);
        QTimer::singleShot(0, c.end);
        EXPECT_EQ(QApplication::exec(), 0) << "the app ended";
        EXPECT_FALSE(window->isVisible());
        EXPECT_EQ(started, QStringList{"/bin/sh"}) << "the update was applied once";
        EXPECT_EQ(quits, 0) << "without a restart";
        desktopSettings().setTrayEnabled(false);
    }
    olvaProcessControl() = saved;
}

TEST_F(BackgroundTest, TrayMenuLocksAndWithoutTheTrayClosingEndsAsBefore) {
    ui::overrideSystemTrayAvailable(true);
    desktopSettings().setTrayEnabled(true);
    ASSERT_NE(unlocked(), nullptr);
    root->tray()->action("tray-lock")->trigger();
    EXPECT_EQ(root->homeKind(), AuthApp::Home::Lock);

    // The switch off: no icon, and the window closes. (Another window stays open, so the test
    // run is not the app that ends with its last window.)
    QWidget keepsRunning;
    keepsRunning.show();
    desktopSettings().setTrayEnabled(false);
    EXPECT_EQ(root->tray()->icon(), nullptr);
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(approvals()->isPolling());
}

TEST_F(BackgroundTest, SettingsSwitchesTheTrayAndIsDisabledWithAReasonWithoutOne) {
    struct Case {
        bool trayAvailable;
        bool enabled;
        const char* line;
    };
    const Case cases[] = {
        {true, true, "Closing the window keeps sign-in requests coming."},
        {false, false, "This desktop has no system tray."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ui::overrideSystemTrayAvailable(c.trayAvailable);
        unlocked()->selectTab(HomeShell::SettingsTab);
        auto* box = find<QCheckBox>("settings-tray");
        ASSERT_NE(box, nullptr);
        EXPECT_FALSE(box->isChecked()) << "off by default";
        EXPECT_EQ(box->isEnabled(), c.enabled);
        bool shown = false;
        for (QLabel* label : find<QWidget>("settings-tray-row")->findChildren<QLabel*>())
            shown = shown || label->text() == QString::fromUtf8(c.line);
        EXPECT_TRUE(shown);
        if (c.enabled) {
            QTest::mouseClick(box, Qt::LeftButton);
            EXPECT_TRUE(desktopSettings().trayEnabled());
            EXPECT_NE(root->tray()->icon(), nullptr);
        }
    }
}

TEST_F(BackgroundTest, IdleLockLocksAfterTheChosenTimeWithoutInputOnlyWhileShown) {
    ASSERT_NE(unlocked(), nullptr);
    IdleLock* idle = root->idleLock();
    EXPECT_FALSE(idle->isTiming()) << "off by default: no timer runs";

    // Chosen in Settings.
    qobject_cast<HomeShell*>(root->home())->selectTab(HomeShell::SettingsTab);
    auto* choice = find<QComboBox>("settings-idle-lock");
    ASSERT_NE(choice, nullptr);
    EXPECT_EQ(choice->currentData().toInt(), 0);
    const int oneMinute = choice->findData(60);
    ASSERT_GE(oneMinute, 0);
    choice->setCurrentIndex(oneMinute);
    emit choice->activated(oneMinute);
    EXPECT_EQ(desktopSettings().idleLockSeconds(), 60);
    EXPECT_TRUE(idle->isTiming());

    // Input resets the time: 30 s, a key, 40 s is not a minute without input.
    clock.advanceMillis(30'000);
    QTest::keyClick(window, Qt::Key_Shift);
    clock.advanceMillis(40'000);
    idle->check();
    EXPECT_EQ(root->homeKind(), AuthApp::Home::Shell);
    EXPECT_TRUE(idle->isTiming());
    clock.advanceMillis(21'000);
    idle->check();
    EXPECT_EQ(root->homeKind(), AuthApp::Home::Lock);
    EXPECT_FALSE(idle->isTiming()) << "nothing runs while locked";

    // Unlocked again, the time counts from the unlock; minimised, nothing runs.
    await(lock()->tryPin("123456"));
    EXPECT_TRUE(idle->isTiming());
    window->showMinimized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !idle->isTiming(); }));
    window->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return idle->isTiming(); }));
    desktopSettings().setIdleLockSeconds(0);
    EXPECT_FALSE(idle->isTiming());
}
