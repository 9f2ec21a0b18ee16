// The lock screen's fingerprint road end to end: the real verifier of the app against a fake
// fprintd on a private bus.
#include "platform/system_biometric.h"
#include "screen_fixture.h"
#include "screens/lock_screen.h"
#include "screens/pin_pad.h"
#include "support/fake_fprintd.h"

using namespace keywell;
using namespace keywell::test;

namespace {

class LockScreenFingerprintTest : public ScreenFixture {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(FakeFprintd::startBus()); }

    void start(const QJsonObject& reader) {
        ASSERT_TRUE(fprintd.start(reader));
        AppLock::biometricAvailable = systemBiometricAvailable;
        AppLock::biometricAuth = systemBiometricVerify;
        loadServices();
        await(services.lock->setPin("123456"));
        await(services.lock->saveSettings({.biometric = true}));
        services.lock->lockNow();
        screen = new LockScreen(services);
        show(screen);
    }

    FakeFprintd fprintd;
    QPointer<LockScreen> screen;
};

} // namespace

TEST_F(LockScreenFingerprintTest, AFingerUnlocks) {
    start({{"result", "verify-match"}});
    click("pin-bio");
    EXPECT_TRUE(waitFor([&] { return !services.lock->locked(); }, 10000));
    EXPECT_TRUE(waitFor([&] { return !fprintd.claimed(); }, 5000));
}

TEST_F(LockScreenFingerprintTest, AfterAFailedMatchThePinStillUnlocks) {
    start({{"result", "verify-no-match"}});
    click("pin-bio");
    // The reader is asked, says no, and lets go of the device; the screen stays locked.
    EXPECT_TRUE(waitFor(
        [&] {
            return screen->findChild<QLabel*>("lock-hint")->text() == "Enter your PIN" &&
                   !fprintd.claimed();
        },
        10000));
    EXPECT_TRUE(services.lock->locked());
    typePin("123456");
    EXPECT_TRUE(waitFor([&] { return !services.lock->locked(); }, 10000));
}
