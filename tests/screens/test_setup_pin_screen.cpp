/*
 * Drives the PIN setup screen through its fixture by typing PINs and clicking named widgets, then
 * checks labels, the finished signal and the lock service's state. Setup has two steps: the screen
 * asks for a PIN, then asks for the same PIN again. A mismatch goes back to the first step and
 * shows a message, while a match stores the PIN. When AppLock::biometricAvailable is replaced so
 * that it answers true, a biometric offer appears after storing. The screen then holds home and
 * withholds finished until the offer is answered. The change form is reached through the
 * pushChange coroutine, and first start is reached through startRoot.
 */
#include "screen_fixture.h"
#include "screens/pin_pad.h"
#include "screens/setup_pin_screen.h"

using namespace keywell;
using namespace keywell::test;

namespace {

class SetupPinScreenTest : public ScreenFixture {
protected:
    // Services are loaded before each test, and tests that need an existing PIN set it themselves
    // with setPin.
    void SetUp() override { loadServices(); }
    QString text(const QString& name) const { return find<QLabel>(name)->text(); }
};

} // namespace

TEST_F(SetupPinScreenTest, MismatchRestartsThenTheSamePinTwiceIsStored) {
    auto* screen = new SetupPinScreen(services, false);
    show(screen);
    EXPECT_EQ(text("pin-instruction"), "Choose a 6-digit PIN");
    EXPECT_FALSE(find("pin-message")->isVisible());
    typePin("111111");
    EXPECT_EQ(text("pin-instruction"), "Enter the same PIN again");
    typePin("222222");
    EXPECT_EQ(text("pin-instruction"), "Choose a 6-digit PIN");
    EXPECT_EQ(text("pin-message"), "The PINs did not match — start again.");
    EXPECT_FALSE(services.lock->hasPin());

    bool finished = false;
    // The connection is made only after the mismatch, so only the matching pair that follows can
    // set finished.
    QObject::connect(screen, &SetupPinScreen::finished, [&] { finished = true; });
    typePin("135790");
    EXPECT_FALSE(find("pin-message")->isVisible());
    typePin("135790");
    // Storing and finishing may complete after typePin returns, so the test polls until finished
    // is set.
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_TRUE(services.lock->hasPin());
    EXPECT_FALSE(services.lock->locked());
    EXPECT_EQ(await(services.lock->tryPin("135790")), PinResult::ok);
    // No offer appeared in this flow, so biometric remains off.
    EXPECT_FALSE(services.lock->biometric());
}

TEST_F(SetupPinScreenTest, BiometricOfferHoldsTheScreenUntilAnswered) {
    // Replacing the static hook makes the screen see biometrics as available, which brings up the
    // offer once the PIN is stored.
    AppLock::biometricAvailable = []() -> QCoro::Task<bool> {
        co_return true;
    };
    QString reason;
    // Captures the prompt text the screen passes to the biometric check, so the prompt can be
    // compared at the end.
    AppLock::biometricAuth = [&](QString text) -> QCoro::Task<bool> {
        reason = text;
        co_return true;
    };
    auto* screen = new SetupPinScreen(services, false);
    show(screen);
    bool finished = false;
    QObject::connect(screen, &SetupPinScreen::finished, [&] { finished = true; });
    typePin("246802");
    typePin("246802");
    // The PIN is already stored when the offer shows, yet holdsHome stays true and finished is
    // withheld until an answer is clicked.
    ASSERT_TRUE(waitFor([&] { return find("biometric-offer") != nullptr; }));
    EXPECT_TRUE(services.lock->hasPin());
    EXPECT_TRUE(screen->holdsHome());
    EXPECT_FALSE(finished);
    click("dialog-yes");
    ASSERT_TRUE(waitFor([&] { return finished; }));
    EXPECT_FALSE(screen->holdsHome());
    EXPECT_EQ(reason, "Confirm it is you");
    EXPECT_TRUE(services.lock->biometric());
}

TEST_F(SetupPinScreenTest, ChangeFormWithNotNowKeepsBiometricAndCloses) {
    await(services.lock->setPin("111111"));
    await(services.lock->saveSettings({.biometric = false}));
    AppLock::biometricAvailable = []() -> QCoro::Task<bool> {
        co_return true;
    };
    show();
    auto closed = std::make_shared<bool>(false);
    // pushChange completes when the change form closes. Wrapping it in a coroutine lambda that
    // sets a shared flag lets the test see that moment, and the shared_ptr keeps the flag alive
    // for as long as the coroutine runs.
    [](QPointer<QWidget> context, Services services,
       std::shared_ptr<bool> done) -> QCoro::Task<void> {
        auto pushing = SetupPinScreen::pushChange(context, services);
        co_await pushing;
        *done = true;
    }(home, services, closed);
    ASSERT_TRUE(waitFor([&] { return find("change-pin") != nullptr; }));
    typePin("999999");
    typePin("999999");
    ASSERT_TRUE(waitFor([&] { return find("biometric-offer") != nullptr; }));
    // Not now declines the offer: the new PIN is kept, biometric stays off, and the form still
    // closes.
    click("dialog-cancel");
    ASSERT_TRUE(waitFor([&] { return *closed; }));
    EXPECT_FALSE(services.lock->biometric());
    EXPECT_EQ(await(services.lock->tryPin("999999")), PinResult::ok);
}

TEST_F(SetupPinScreenTest, LeavingTheChangeFormChangesNothing) {
    await(services.lock->setPin("111111"));
    show();
    auto closed = std::make_shared<bool>(false);
    [](QPointer<QWidget> context, Services services,
       std::shared_ptr<bool> done) -> QCoro::Task<void> {
        auto pushing = SetupPinScreen::pushChange(context, services);
        co_await pushing;
        *done = true;
    }(home, services, closed);
    ASSERT_TRUE(waitFor([&] { return find("change-pin") != nullptr; }));
    typePin("999999");
    // Backing out after only one entry must leave the old PIN in force.
    click("page-back");
    ASSERT_TRUE(waitFor([&] { return *closed; }));
    EXPECT_EQ(await(services.lock->tryPin("111111")), PinResult::ok);
}

TEST_F(SetupPinScreenTest, FirstStartChoosesThePinTwiceThenShowsTheShell) {
    // At first start the root shows the setup screen as home, with no back button.
    startRoot();
    EXPECT_EQ(homeName(), "pin-setup");
    EXPECT_EQ(find("page-back"), nullptr);
    typePin("111111");
    typePin("222222");
    EXPECT_EQ(text("pin-message"), "The PINs did not match — start again.");
    EXPECT_EQ(homeName(), "pin-setup");
    typePin("480480");
    typePin("480480");
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    EXPECT_EQ(await(services.lock->tryPin("480480")), PinResult::ok);
}

TEST_F(SetupPinScreenTest, FirstStartKeepsTheSetupScreenUntilTheOfferIsAnswered) {
    AppLock::biometricAvailable = []() -> QCoro::Task<bool> {
        co_return true;
    };
    startRoot();
    typePin("480480");
    typePin("480480");
    ASSERT_TRUE(waitFor([&] { return find("biometric-offer") != nullptr; }));
    EXPECT_TRUE(services.lock->hasPin());
    // Home stays on the setup screen while the offer is open, even though the PIN is stored;
    // answering lets the shell replace it.
    EXPECT_EQ(homeName(), "pin-setup");
    click("dialog-cancel");
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    EXPECT_FALSE(services.lock->biometric());
}
