/*
 * Exercises the lock screen through the shared screen fixture. LockScreenTest saves a known PIN
 * and chosen erase and biometric settings, locks, shows a bare LockScreen, and drives its PinPad
 * with typed PINs while reading labels by object name. Tests move the fixture's clock to walk the
 * back-off countdown, edit the stored failure count in the fixture's box to reach the erasing
 * attempt, and replace AppLock::biometricAuth to count prompts. LockFlowTest stores a PIN before
 * the services load and starts the root, so unlocking and relocking show up as changes of the
 * root's home page. The last test resizes the window and checks where the keys land.
 */
#include "screen_fixture.h"
#include "screens/lock_screen.h"
#include "screens/pin_pad.h"

#include <QGraphicsOpacityEffect>

using namespace keywell;
using namespace keywell::test;

namespace {

class LockScreenTest : public ScreenFixture {
protected:
    // Saves the PIN and the settings, then locks, and only then builds and shows the screen. Each
    // await finishes its write before the next step runs. erase maps to eraseAfter10 and biometric
    // to the biometric setting.
    void start(bool erase = false, bool biometric = false) {
        loadServices();
        await(services.lock->setPin("123456"));
        await(services.lock->saveSettings({.biometric = biometric, .eraseAfter10 = erase}));
        services.lock->lockNow();
        screen = new LockScreen(services);
        show(screen);
    }
    // Types a PIN and waits until its result has arrived (the entry is cleared then).
    void attempt(const QString& pin) {
        typePin(pin);
        // The pad is cleared once a result is in. The `!screen` branch covers the screen having
        // been destroyed, because the QPointer is then null. ASSERT_TRUE here only leaves this
        // helper, not the calling test.
        ASSERT_TRUE(waitFor([&] { return !screen || screen->pad()->value().isEmpty(); }));
    }
    QString text(const QString& name) const { return find<QLabel>(name)->text(); }
    // Reads how far the keypad is dimmed from its graphics effect, taken as an opacity effect. 1.0
    // is full strength and 0.35 is the locked-out value the tests expect.
    double padOpacity() const {
        return static_cast<QGraphicsOpacityEffect*>(screen->pad()->graphicsEffect())->opacity();
    }

    // A QPointer, so the helpers see null instead of a dangling pointer once the screen is
    // deleted.
    QPointer<LockScreen> screen;
};

} // namespace

// A correct PIN unlocks the lock service and leaves the message line hidden.
TEST_F(LockScreenTest, RightPinUnlocks) {
    start();
    EXPECT_EQ(text("lock-hint"), "Enter your PIN");
    attempt("123456");
    EXPECT_FALSE(services.lock->locked());
    EXPECT_FALSE(find("lock-message")->isVisible());
}

// The first wrong PIN gives a message without the count line. Four more bring the failed count to
// 5, which starts a 30 s back-off with the keypad disabled and dimmed.
TEST_F(LockScreenTest, WrongPinsLeadToACountdownWithTheKeypadDimmedUntilItEnds) {
    start();
    attempt("000000");
    EXPECT_EQ(text("lock-message"), "Wrong PIN.");
    EXPECT_FALSE(find("lock-warning")->isVisible());
    for (int i = 0; i < 4; ++i)
        attempt("000000");
    EXPECT_EQ(services.lock->failedCount(), 5);
    EXPECT_EQ(text("lock-hint"), "Too many wrong PINs. Try again in 30 s");
    EXPECT_FALSE(screen->pad()->isEnabled());
    EXPECT_DOUBLE_EQ(padOpacity(), 0.35);
    // With erase off the count line never shows.
    EXPECT_FALSE(find("lock-warning")->isVisible());

    // The countdown runs down with the clock; the end brings back the hint and the keypad
    // without any user action.
    clock.advanceSeconds(12);
    // After 12 of the 30 seconds, 30 - 12 = 18 s remain. The wait allows up to 3000 ms because the
    // label refreshes on its own after the clock moves.
    EXPECT_TRUE(waitFor([&] { return text("lock-hint").endsWith("in 18 s"); }, 3000));
    // 12 + 18 = 30 s, the whole back-off, so the hint and the full-strength keypad return with no
    // input.
    clock.advanceSeconds(18);
    EXPECT_TRUE(waitFor([&] { return text("lock-hint") == "Enter your PIN"; }, 3000));
    EXPECT_TRUE(screen->pad()->isEnabled());
    EXPECT_DOUBLE_EQ(padOpacity(), 1.0);
    attempt("123456");
    EXPECT_FALSE(services.lock->locked());
}

// After four wrong attempts, a fifth is typed without waiting for its result, so the check is
// still running when the keys below are clicked.
TEST_F(LockScreenTest, WhileAPinIsCheckedTheKeypadTakesNothing) {
    start();
    for (int i = 0; i < 4; ++i)
        attempt("000000");
    typePin("000000");
    // The check runs off the UI thread; deleting a digit and typing another must not start a
    // second attempt beside it.
    EXPECT_FALSE(screen->pad()->isEnabled());
    // If these clicks were taken, each delete-then-1 pair would turn "000000" into "00000" and
    // then "000001", leaving "000001" in the entry.
    for (int i = 0; i < 3; ++i) {
        QTest::mouseClick(find<QAbstractButton>("pin-del"), Qt::LeftButton);
        QTest::mouseClick(find<QAbstractButton>("pin-1"), Qt::LeftButton);
    }
    // The entry is unchanged, so no click reached the pad while the check ran.
    EXPECT_EQ(screen->pad()->value(), "000000");
    ASSERT_TRUE(waitFor([&] { return screen->pad()->value().isEmpty(); }));
    // A short pause gives any second attempt time to land. A count of exactly 5 shows that only
    // the typed attempt was counted.
    QTest::qWait(200);
    EXPECT_EQ(services.lock->failedCount(), 5);
    EXPECT_EQ(text("lock-message"), "Wrong PIN.");
}

// With erase on, the count line stays hidden through four failures and appears at the fifth as
// "5/10".
TEST_F(LockScreenTest, WithEraseOnTheWarningCountsFromTheFifthAndTheTenthErases) {
    start(/*erase=*/true);
    ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
    for (int i = 1; i <= 4; ++i)
        attempt("000000");
    EXPECT_FALSE(find("lock-warning")->isVisible());
    attempt("000000");
    EXPECT_TRUE(find("lock-warning")->isVisible());
    EXPECT_EQ(text("lock-warning"), "Wrong PINs: 5/10 — everything is erased at 10");

    // Nine wrong in a row as stored; the tenth erases everything, in memory too.
    box->values.insert(AppLock::failedKey, "9");
    // Removing the stored back-off end keeps the countdown from refusing the next attempt. load
    // then re-reads the edited box into the lock, and lockNow locks it again.
    box->values.remove(AppLock::untilKey);
    await(services.lock->load());
    services.lock->lockNow();
    attempt("000000");
    // The tenth failure clears the PIN, the vault's accounts held in memory, and every value in
    // the box.
    EXPECT_FALSE(services.lock->hasPin());
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    EXPECT_TRUE(box->values.isEmpty());
    EXPECT_EQ(text("lock-message"), "Too many wrong PINs — everything in this app was erased.");
}

// With biometric unlock on, one prompt comes by itself after the screen shows, and pressing the
// key asks again.
TEST_F(LockScreenTest, BiometricUnlockIsAskedOnceAfterTheFirstFrameAndOnTheKey) {
    int asked = 0;
    // The first hook checks the prompt's reason, counts the call and refuses.
    AppLock::biometricAuth = [&](QString reason) -> QCoro::Task<bool> {
        ++asked;
        EXPECT_EQ(reason, "Unlock TAVERO Authenticator");
        co_return false;
    };
    start(false, /*biometric=*/true);
    // Exactly one prompt arrives with no click. The screen stays locked after the refusal.
    ASSERT_TRUE(waitFor([&] { return asked == 1; }));
    EXPECT_TRUE(services.lock->locked());
    // A refusal shows nothing.
    EXPECT_FALSE(find("lock-message")->isVisible());

    // The second hook accepts. After the key press, a total of 2 shows that the key made the only
    // extra prompt.
    AppLock::biometricAuth = [&](QString) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    click("pin-bio");
    ASSERT_TRUE(waitFor([&] { return !services.lock->locked(); }));
    EXPECT_EQ(asked, 2);
}

// With biometric off, no prompt comes within 50 ms and the fingerprint key is disabled.
TEST_F(LockScreenTest, WithoutBiometricUnlockThereIsNoFingerprintKey) {
    int asked = 0;
    AppLock::biometricAuth = [&](QString) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    };
    start();
    QTest::qWait(50);
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(find<QAbstractButton>("pin-bio")->isEnabled());
}

namespace {

class LockFlowTest : public ScreenFixture {
protected:
    // A local AppLock saves the PIN and is destroyed before the services load. The PIN is
    // therefore already stored when the root starts, and the root opens on the lock screen.
    void SetUp() override {
        {
            AppLock lock;
            await(lock.setPin("246810"));
        }
        loadServices();
    }
    // qobject_cast gives null once the home page is no longer the lock screen, for example after
    // unlocking. The `!lockScreen()` wait in attempt relies on this.
    LockScreen* lockScreen() const { return qobject_cast<LockScreen*>(root->home()); }
    void attempt(const QString& pin) {
        typePin(pin);
        ASSERT_TRUE(
            waitFor([&] { return !lockScreen() || lockScreen()->pad()->value().isEmpty(); }));
    }
    QString hint() const { return find<QLabel>("lock-hint")->text(); }
};

} // namespace

// Five wrong PINs start the back-off. After the full 30 s the right PIN opens the shell, and
// relocking replaces it.
TEST_F(LockFlowTest, WrongPinsBackOffThenTheRightOneOpensTheShell) {
    startRoot();
    ASSERT_EQ(homeName(), "lock-screen");
    for (int i = 0; i < 5; ++i)
        attempt("000000");
    EXPECT_EQ(find<QLabel>("lock-message")->text(), "Wrong PIN.");
    EXPECT_EQ(hint(), "Too many wrong PINs. Try again in 30 s");
    auto* effect = static_cast<QGraphicsOpacityEffect*>(lockScreen()->pad()->graphicsEffect());
    EXPECT_DOUBLE_EQ(effect->opacity(), 0.35);
    // The keypad counts as shut if either the "1" key or the whole pad is disabled.
    EXPECT_FALSE(find<QAbstractButton>("pin-1")->isEnabled() && lockScreen()->pad()->isEnabled());

    clock.advanceSeconds(30);
    ASSERT_TRUE(waitFor([&] { return hint() == "Enter your PIN"; }, 3000));
    EXPECT_DOUBLE_EQ(effect->opacity(), 1.0);
    attempt("246810");
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));

    // Locking again brings the lock screen back, with no page of the shell left over it.
    click("fab-add");
    ASSERT_TRUE(waitFor([&] { return find("add-menu") != nullptr; }));
    click("sheet-key");
    ASSERT_TRUE(waitFor([&] { return find("add-key-screen") != nullptr; }));
    services.lock->lockNow();
    // The home page changes at once, but the shell page is removed later, so its removal is
    // awaited.
    EXPECT_EQ(homeName(), "lock-screen");
    EXPECT_TRUE(waitFor([&] { return find("add-key-screen") == nullptr; }));
}

// With nine failures stored and erase on, the warning reads "9/10" at start. One more wrong PIN
// erases everything and sends the root to PIN setup.
TEST_F(LockFlowTest, TheTenthWrongPinWithEraseOnReturnsToPinSetupWithAnEmptyVault) {
    ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
    await(services.lock->saveSettings({.eraseAfter10 = true}));
    box->values.insert(AppLock::failedKey, "9");
    // load runs after the box edit so the lock picks up the stored count of nine.
    await(services.lock->load());
    startRoot();
    ASSERT_EQ(homeName(), "lock-screen");
    EXPECT_EQ(find<QLabel>("lock-warning")->text(),
              "Wrong PINs: 9/10 — everything is erased at 10");
    typePin("000000");
    ASSERT_TRUE(waitFor([&] { return homeName() == "pin-setup"; }));
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    EXPECT_FALSE(services.lock->hasPin());
    EXPECT_TRUE(box->values.isEmpty());
    EXPECT_EQ(message(), "Too many wrong PINs — everything in this app was erased.");
}

// A short window (down to 640 x 480, or a scale of 2 on a 1280 x 720 screen) gets smaller keys:
// every key, the "0" included, is inside the window and the rows never touch; a tall one keeps
// the full size.
TEST_F(LockScreenTest, TheKeypadFitsShortWindows) {
    // The 1000 x 800 window expects full-size keys. The 640 x 480 and 640 x 340 windows expect
    // reduced ones.
    start();
    const struct {
        int width, height;
        bool fullSize;
    } cases[] = {{1000, 800, true}, {640, 480, false}, {640, 340, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.height);
        window->resize(c.width, c.height);
        QApplication::processEvents();
        const QRect area = window->rect();
        const auto place = [&](const QString& name) {
            QWidget* key = find(name);
            // The key's rectangle in window coordinates, so it can be tested against the window's
            // own rect.
            return QRect(key->mapTo(window, QPoint(0, 0)), key->size());
        };
        // The top corners, the bottom "0" and delete must all lie fully inside the window.
        for (const char* key : {"pin-1", "pin-3", "pin-0", "pin-del"})
            EXPECT_TRUE(area.contains(place(key))) << key;
        // QRect::bottom() is top + height - 1. A difference of at least 6 therefore means at least
        // 5 empty pixel rows between the key rows.
        EXPECT_GE(place("pin-4").top() - place("pin-1").bottom(), 6);
        EXPECT_GE(place("pin-0").top() - place("pin-7").bottom(), 6);
        // A key size of 68 is the full size. Any other value counts as reduced.
        EXPECT_EQ(screen->pad()->keySize() == 68, c.fullSize);
    }
}
