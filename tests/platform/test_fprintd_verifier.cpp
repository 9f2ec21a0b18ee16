/*
 * Tests FprintdVerifier against a fake fprintd on a test bus that is started once for the whole
 * suite. Each case starts the fake with JSON parameters that choose whether there is a device,
 * which fingers are enrolled, or what result verify gives. A new verifier is then built on that
 * bus. claimed() shows whether the device was released after a check ended by a match, no match,
 * timeout, cancel or loss of the service.
 */
#include "platform/fprintd_verifier.h"
#include "support/await.h"
#include "support/fake_fprintd.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace keywell {

class FprintdVerifierTest : public ::testing::Test {
protected:
    // Static, so one bus serves every test in the suite.
    static void SetUpTestSuite() { ASSERT_TRUE(test::FakeFprintd::startBus()); }

    test::FakeFprintd fprintd;
};

TEST_F(FprintdVerifierTest, AvailableOnlyWithADeviceAndAnEnrolledFinger) {
    struct Case {
        const char* name;
        QJsonObject parameters;
        bool available;
    };
    const Case cases[] = {
        {"device with a finger", {}, true},
        {"no device", {{"device", false}}, false},
        {"no enrolled finger", {{"enrolled", QJsonArray()}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(fprintd.start(c.parameters));
        FprintdVerifier verifier(test::FakeFprintd::bus());
        EXPECT_EQ(test::await(verifier.available()), c.available);
    }
    fprintd.stop();
    FprintdVerifier verifier(test::FakeFprintd::bus());
    // With the service stopped, available() answers false.
    EXPECT_FALSE(test::await(verifier.available())) << "fprintd not running";
}

TEST_F(FprintdVerifierTest, MatchesOnlyOnAMatchAndAlwaysReleasesTheDevice) {
    struct Case {
        const char* result;
        bool matched;
    };
    const Case cases[] = {
        {"verify-match", true},
        {"verify-no-match", false},
        {"verify-disconnected", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result);
        ASSERT_TRUE(fprintd.start({{"result", c.result}}));
        FprintdVerifier verifier(test::FakeFprintd::bus());
        // Only "verify-match" counts as a match; a disconnected reader counts as no match.
        EXPECT_EQ(test::await(verifier.verify()), c.matched);
        EXPECT_FALSE(fprintd.claimed());
    }
}

TEST_F(FprintdVerifierTest, TimeOutAndCancelEndTheCheckAndReleaseTheDevice) {
    // "none" never gives a result, so only the timeout or cancel can end the check.
    ASSERT_TRUE(fprintd.start({{"result", "none"}}));
    {
        // Built with 300 as its second argument, this verifier gives up on the unanswered check
        // and releases the device.
        FprintdVerifier verifier(test::FakeFprintd::bus(), 300);
        EXPECT_FALSE(test::await(verifier.verify()));
        EXPECT_FALSE(fprintd.claimed());
    }
    FprintdVerifier verifier(test::FakeFprintd::bus());
    // After 300 ms the check is still waiting and holds the device; cancel must end it with no
    // match.
    QTimer::singleShot(300, &verifier, [&] {
        EXPECT_TRUE(fprintd.claimed()) << "held while the reader waits";
        verifier.cancel();
    });
    EXPECT_FALSE(test::await(verifier.verify()));
    EXPECT_FALSE(fprintd.claimed());
}

TEST_F(FprintdVerifierTest, FprintdGoingAwayMidCheckIsNoMatch) {
    ASSERT_TRUE(fprintd.start({{"result", "none"}}));
    FprintdVerifier verifier(test::FakeFprintd::bus());
    // Stops the fake service in the middle of a check.
    QTimer::singleShot(300, [&] { fprintd.stop(); });
    EXPECT_FALSE(test::await(verifier.verify()));
    // A new fprintd finds the device free, and a new check works.
    ASSERT_TRUE(fprintd.start({}));
    EXPECT_FALSE(fprintd.claimed());
    // The same verifier works again once the service is back.
    EXPECT_TRUE(test::await(verifier.verify()));
}

} // namespace keywell
