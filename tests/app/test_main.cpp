#include "app_fixture.h"
#include "main.h"
#include "ui/host_window.h"

#include <QTest>
#include <QVBoxLayout>
#include <chrono>

using namespace keywell;
using namespace keywell::test;

using MainTest = AppFixture;

TEST_F(MainTest, LoadsEverythingThenPutsTheRootInTheContentAndReportsTheFirstFrame) {
    box->values["vault.v1"] =
        R"([{"id":"a","issuer":"Example","label":"","secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ","algorithm":"SHA1","digits":6,"period":30,"type":"totp","counter":0}])";
    QWidget content;
    new QVBoxLayout(&content);
    int frames = 0;
    AuthApp* started = await(keywell::main(&content, [&frames] { ++frames; }));
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(frames, 1);
    // In the content, inside the zoom view.
    auto* zoom = content.findChild<OlvaZoom*>();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->child(), started);
    EXPECT_EQ(ui::hostWindow(started), &content);
    EXPECT_EQ(started->services().vault->accounts().size(), 1);
    EXPECT_EQ(started->homeKind(), AuthApp::Home::PinSetup);
    EXPECT_FALSE(started->services().lock->hasPin());
}

// The first screen needs no accounts: a slow read of them does not hold it back, and they arrive
// behind it.
TEST_F(MainTest, ShowsTheLockScreenWithoutWaitingForTheAccounts) {
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    box->values["vault.v1"] =
        R"([{"id":"a","issuer":"Example","label":"","secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ","algorithm":"SHA1","digits":6,"period":30,"type":"totp","counter":0}])";
    box->slowKey = "vault.v1";
    box->slowReadMs = std::chrono::milliseconds(300);
    QWidget content;
    new QVBoxLayout(&content);
    AuthApp* started = await(keywell::main(&content, {}));
    ASSERT_NE(started, nullptr);
    EXPECT_EQ(started->homeKind(), AuthApp::Home::Lock);
    Vault* vault = started->services().vault;
    EXPECT_TRUE(vault->isLoading());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vault->isLoading(); }, 5000));
    EXPECT_EQ(vault->accounts().size(), 1);
}

// In a shown window the accounts are read after the first frame; until then the vault says it
// is loading, so nothing takes its empty list for "no accounts".
TEST_F(MainTest, InAShownWindowTheAccountsAreReadAfterTheFirstFrame) {
    box->values["vault.v1"] =
        R"([{"id":"a","issuer":"Example","label":"","secret":"GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ","algorithm":"SHA1","digits":6,"period":30,"type":"totp","counter":0}])";
    QWidget content;
    new QVBoxLayout(&content);
    content.show();
    AuthApp* started = await(keywell::main(&content, {}));
    ASSERT_NE(started, nullptr);
    Vault* vault = started->services().vault;
    EXPECT_TRUE(vault->isLoading());
    EXPECT_TRUE(vault->accounts().isEmpty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !vault->isLoading(); }, 5000));
    EXPECT_EQ(vault->accounts().size(), 1);
}
