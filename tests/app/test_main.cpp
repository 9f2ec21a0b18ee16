#include "app_fixture.h"
#include "credential_store_wait.h"
#include "main.h"
#include "platform/fake_credential_store.h"
#include "platform/keystore_box.h"
#include "ui/host_window.h"
#include "ui/message_bar.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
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

namespace {

// Start-up over a real box on disk whose master key is kept in a credential store.
class MainOnDiskTest : public AppFixture {
protected:
    // A new box on the folder, as the next run of the app makes it.
    void useBox() {
        SecureBox::setInstance(
            std::make_unique<KeystoreBox>(folder, std::make_unique<FakeCredentialStore>(store)));
    }
    QStringList entries(const QString& in) const {
        return QDir(in).entryList({"*.box"}, QDir::Files, QDir::Name);
    }

    QTemporaryDir dir;
    QString folder = dir.filePath("data");
    std::shared_ptr<FakeCredentialStore::State> store =
        std::make_shared<FakeCredentialStore::State>();
};

} // namespace

TEST_F(MainOnDiskTest, DataWhoseKeyIsGoneIsSetAsideWholeToStartAgain) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
        await(SecureBox::instance().write("vault.v1", "[]"));
    }
    const QStringList stored = entries(folder);
    ASSERT_FALSE(stored.isEmpty());
    store->entries.clear(); // a new user profile, or the store was reset

    useBox();
    QWidget content;
    new QVBoxLayout(&content);
    AuthApp* started = await(keywell::main(&content, [] {}));
    ASSERT_EQ(started->homeKind(), AuthApp::Home::StartError);
    auto* setAside = content.findChild<QPushButton*>("start-set-aside");
    ASSERT_NE(setAside, nullptr);
    setAside->click();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return started->homeKind() == AuthApp::Home::PinSetup; }, 10000));

    // Every file that no longer opened is kept, whole, in one dated folder; none is deleted.
    const QStringList aside = QDir(folder).entryList({"unreadable-*"}, QDir::Dirs);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(entries(folder + "/" + aside.first()), stored);
    EXPECT_TRUE(entries(folder).isEmpty());
    EXPECT_FALSE(started->services().lock->hasPin());
    ui::MessageBar* bar = ui::MessageBar::current(started);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->findChild<QLabel*>("message-text")->text().contains(aside.first()));
}

TEST_F(MainOnDiskTest, ASlowCredentialStoreShowsTheWindowWithAWordAboutTheWait) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    store->delay = std::chrono::milliseconds(CredentialStoreWait::showAfterMs + 1200);

    useBox();
    QWidget content;
    new QVBoxLayout(&content);
    int frames = 0;
    bool noticeShownWithTheFrame = false;
    auto starting = keywell::main(&content, [&] {
        ++frames;
        noticeShownWithTheFrame = content.findChild<QWidget*>("credential-store-wait") != nullptr;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return starting.isReady(); }, 20000));
    EXPECT_EQ(frames, 1);
    EXPECT_TRUE(noticeShownWithTheFrame);
    EXPECT_EQ(content.findChild<QWidget*>("credential-store-wait"), nullptr);
    AuthApp* started = await(std::move(starting));
    EXPECT_EQ(started->homeKind(), AuthApp::Home::Lock);
}
