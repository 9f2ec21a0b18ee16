/*
 * Tests the app root as a user meets it. The first start shows PIN setup and a stored PIN shows
 * the lock screen; unlocking swaps in the home shell, and locking deletes it and takes back the
 * copied code and the shown message. Hiding the window longer than the auto-lock time locks it,
 * and a language change retranslates text already on screen. An unreadable vault is reported but
 * kept, the theme stays dark under a light system palette, and a dropped file is imported only
 * while unlocked.
 */
#include "app_fixture.h"
#include "i18n/i18n.h"
#include "screens/clipboard_clearing.h"
#include "screens/codes_screen.h"
#include "ui/message_bar.h"

#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace keywell;
using namespace keywell::test;

using AuthAppTest = AppFixture;

TEST_F(AuthAppTest, FirstStartShowsPinSetupAndNoShell) {
    start();
    EXPECT_EQ(root->homeKind(), AuthApp::Home::PinSetup);
    EXPECT_EQ(homeName(), "pin-setup");
    EXPECT_EQ(find("home-shell"), nullptr);
    // Setting the first PIN goes straight to the shell, with no separate unlock step.
    await(root->services().lock->setPin("123456"));
    EXPECT_EQ(homeName(), "home-shell");
}

TEST_F(AuthAppTest, StoredPinStartsLockedAndUnlockShowsTheShell) {
    {
        AppLock lock;
        await(lock.setPin("246810"));
    }
    start();
    EXPECT_EQ(homeName(), "lock-screen");
    EXPECT_EQ(find("codes-screen"), nullptr);
    EXPECT_EQ(await(root->services().lock->tryPin("246810")), PinResult::ok);
    EXPECT_EQ(homeName(), "home-shell");
    EXPECT_NE(find("codes-screen"), nullptr);

    // "Lock now" disposes the shell with its codes screen.
    QPointer<QWidget> codes = find("codes-screen");
    QTest::mouseClick(find<QToolButton>("lock-now"), Qt::LeftButton);
    EXPECT_EQ(homeName(), "lock-screen");
    // The QPointer goes null only when the widget is deleted, so this proves the shell's screen is
    // destroyed, not just hidden.
    EXPECT_TRUE(codes.isNull());
}

TEST_F(AuthAppTest, MinimisingLongerThanTheAutoLockTimeLocks) {
    {
        AppLock lock;
        await(lock.setPin("246810"));
    }
    start();
    await(root->services().lock->tryPin("246810"));
    QWidget* shell = root->home();

    // Away for 10 s: back to the same shell.
    window->setWindowState(Qt::WindowMinimized);
    // Minimising stops polling at once, before any lock decision.
    EXPECT_FALSE(root->services().approvals->isPolling());
    // Ten seconds is under the 30 s default, so restoring must return the very same shell object.
    clock.advanceSeconds(10);
    window->setWindowState(Qt::WindowNoState);
    EXPECT_EQ(root->home(), shell);

    // Losing focus is not leaving.
    QEvent deactivate(QEvent::WindowDeactivate);
    // Deactivation followed by activation, even 60 s apart, does not count as time away.
    QApplication::sendEvent(window, &deactivate);
    clock.advanceSeconds(60);
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window, &activate);
    EXPECT_EQ(root->home(), shell);

    // Hidden for 30 s (the default auto-lock time): locked, and no polling.
    window->hide();
    // Exactly the default time is enough to lock; the check happens when the window is shown
    // again.
    clock.advanceSeconds(30);
    window->show();
    EXPECT_EQ(homeName(), "lock-screen");
    EXPECT_FALSE(root->services().approvals->isPolling());
}

TEST_F(AuthAppTest, LanguageChangeRetranslatesVisibleTextsAtOnce) {
    QTemporaryDir dir;
    const QString asset = dir.filePath("i18n.json");
    QFile file(asset);
    file.open(QIODevice::WriteOnly);
    // A catalog with only two Hindi entries; any other text falls back to English.
    file.write(R"({"hi": {"Codes": "कोड", "TAVERO Authenticator": "टावेरो"}})");
    file.close();
    await(initI18n(asset, preferences.get()));
    // The language is saved through the fixture's preferences, so the app started below reads the
    // same setting.
    await(setLang("en", preferences.get()));
    start();
    await(root->services().lock->setPin("123456"));
    EXPECT_EQ(find<QToolButton>("tab-codes")->text(), "Codes");
    await(setLang("hi", preferences.get()));
    EXPECT_EQ(find<QToolButton>("tab-codes")->text(), QString::fromUtf8("कोड"));
    EXPECT_EQ(window->windowTitle(), QString::fromUtf8("टावेरो"));
    EXPECT_EQ(find<QToolButton>("tab-approve")->text(), "Approve"); // not in the catalog
    await(setLang("en", preferences.get()));
    EXPECT_EQ(find<QToolButton>("tab-codes")->text(), "Codes");
}

TEST_F(AuthAppTest, UnreadableVaultIsReportedAndLeftUntouched) {
    // The stored vault holds text that is not JSON.
    box->values["vault.v1"] = "{not json";
    start();
    await(root->services().lock->setPin("123456"));
    auto* notice = find("vault-notice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible());
    bool kept = false;
    // Every stored value is checked, not only the vault key, so the original text counts as kept
    // under whatever key it ends up in.
    for (const QString& value : box->values)
        kept = kept || value == "{not json";
    EXPECT_TRUE(kept);
}

TEST_F(AuthAppTest, DarkWhateverTheSystemAppearance) {
    // The system palette is made light to show that the root ignores it; it is reset at the end so
    // later tests get the default palette.
    QPalette light;
    light.setColor(QPalette::Window, Qt::white);
    QApplication::setPalette(light);
    start();
    EXPECT_EQ(root->palette().color(QPalette::Window).rgba(), 0xFF070A12u);
    EXPECT_EQ(root->palette().color(QPalette::WindowText).rgba(), 0xFFE7ECFAu);
    // The light theme still exists and can be read, but it is not what the root applies.
    EXPECT_EQ(root->lightTheme().palette.color(QPalette::Window).rgba(), 0xFFF3F5FBu);
    QApplication::setPalette(QPalette());
}

TEST_F(AuthAppTest, LockingTakesBackTheCopiedCodeAndTheShellsMessage) {
    {
        AppLock lock;
        await(lock.setPin("246810"));
    }
    struct Case {
        const char* what;
        bool userCopiedSomethingElse;
        QString clipboardAfterLock;
    };
    // If the clipboard still holds the code the app copied, locking empties it; if the user has
    // copied their own text since, locking leaves it alone.
    const Case cases[] = {
        {"our code is cleared", false, ""},
        {"the user's own text stays", true, "mine"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        await(root->services().lock->tryPin("246810"));
        ASSERT_EQ(homeName(), "home-shell");
        ASSERT_TRUE(copyWithClearing("123456", 30000));
        if (c.userCopiedSomethingElse)
            QGuiApplication::clipboard()->setText("mine");
        ui::MessageBar::show(root, "Code copied");
        ASSERT_NE(ui::MessageBar::current(root), nullptr);

        // Locks through the service directly, not through the button.
        root->services().lock->lockNow();
        ASSERT_EQ(homeName(), "lock-screen");
        EXPECT_EQ(QGuiApplication::clipboard()->text(), c.clipboardAfterLock);
        QApplication::processEvents();
        ui::MessageBar* bar = ui::MessageBar::current(root);
        // The bar may be deleted or merely hidden; either passes.
        EXPECT_TRUE(bar == nullptr || !bar->isVisible());
    }
}

TEST_F(AuthAppTest, AFileDroppedOnTheUnlockedWindowIsImported) {
    start();
    await(root->services().lock->setPin("123456"));
    ASSERT_EQ(homeName(), "home-shell");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("links.txt"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Two links of different types; the second must import as steam, which shows both that order
    // is kept and that a non-TOTP type is accepted.
    file.write("otpauth://totp/Acme:ann?secret=JBFHX9CSUMMI2IFV\n"
               "otpauth://steam/Steam:dana?secret=GEZDGNBVGY3TQOJQ\n");
    file.close();
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    // Sends enter and then drop to the root; both must be accepted. The lambda is reused after
    // locking, where the same drop must be refused.
    const auto drop = [&] {
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(root, &enter);
        QDropEvent dropped(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(root, &dropped);
        return enter.isAccepted() && dropped.isAccepted();
    };
    EXPECT_TRUE(drop());
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->services().vault->accounts().size() == 2; }));
    EXPECT_EQ(root->services().vault->accounts()[1].type, "steam");

    // Locked, the window takes no file.
    QTest::mouseClick(find<QToolButton>("lock-now"), Qt::LeftButton);
    ASSERT_EQ(homeName(), "lock-screen");
    EXPECT_FALSE(drop());
}
