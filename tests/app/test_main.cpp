#include "app_fixture.h"
#include "credential_store_wait.h"
#include "main.h"
#include "platform/durable_file.h"
#include "platform/fake_credential_store.h"
#include "platform/keystore_box.h"
#include "screens/codes_list_view.h"
#include "ui/host_window.h"
#include "ui/message_bar.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <cerrno>
#include <chrono>
#include <functional>
#include <memory>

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
        diskBox.reset();
        diskBox = std::make_unique<ScopedInstance<KeystoreBox>>(
            folder, std::make_unique<FakeCredentialStore>(store));
    }
    QStringList entries(const QString& in) const {
        return QDir(in).entryList({"*.box"}, QDir::Files, QDir::Name);
    }
    QString entryPath(const QString& key) const {
        return folder + "/" + QString::fromLatin1(key.toUtf8().toHex()) + ".box";
    }
    // Flips the last byte of a stored value: it no longer passes its integrity check.
    void damage(const QString& key) {
        QFile file(entryPath(key));
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        bytes[bytes.size() - 1] = char(bytes.back() ^ 0x01);
        file.seek(0);
        file.write(bytes);
    }
    // A start of the app over the folder, in a shown window, its accounts read.
    AuthApp* startApp() {
        useBox();
        content = std::make_unique<QWidget>();
        new QVBoxLayout(content.get());
        content->resize(1000, 800);
        content->show();
        AuthApp* started = await(keywell::main(content.get(), [] {}));
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return !started->services().vault->isLoading(); }, 10000));
        return started;
    }
    void unlock(AuthApp* started) {
        ASSERT_EQ(await(started->services().lock->tryPin("123456")), PinResult::ok);
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return started->homeKind() == AuthApp::Home::Shell; }, 5000));
    }
    // The control by its name, once it is there (menus and dialogs open from the event loop).
    template <typename T = QWidget> T* find(const QString& name) const {
        T* found = nullptr;
        (void)QTest::qWaitFor([&] { return (found = content->findChild<T*>(name)) != nullptr; },
                              2000);
        return found;
    }
    QString message(AuthApp* started) const {
        ui::MessageBar* bar = ui::MessageBar::current(started);
        return bar != nullptr ? bar->findChild<QLabel*>("message-text")->text() : QString();
    }
    void click(const QString& name) {
        auto* button = find<QPushButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    static OtpAccount numbered(int n) {
        OtpAccount account;
        account.id = QStringLiteral("n%1").arg(n);
        account.issuer = QStringLiteral("Issuer %1").arg(n);
        account.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        account.secret[n % 32] = 'A';
        return account;
    }

    QTemporaryDir dir;
    QString folder = dir.filePath("data");
    std::unique_ptr<QWidget> content;
    std::shared_ptr<FakeCredentialStore::State> store =
        std::make_shared<FakeCredentialStore::State>();
    // Held by pointer: GCC 12 at -O2 warns of an uninitialised read through an optional's
    // inlined destructor of the guard.
    std::unique_ptr<ScopedInstance<KeystoreBox>> diskBox;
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

// The key that is gone is told apart from a damaged file: its own words, no new key.
TEST_F(MainOnDiskTest, AMissingKeyIsToldAsSuchAndNoNewKeyIsMade) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    store->entries.clear();
    AuthApp* started = startApp();
    ASSERT_EQ(started->homeKind(), AuthApp::Home::StartError);
    EXPECT_TRUE(find<QLabel>("placeholder-text")
                    ->text()
                    .startsWith("The key to your saved data is missing"));
    EXPECT_NE(find("start-set-aside"), nullptr);
    EXPECT_EQ(content->findChild<QWidget*>("start-last-good-copy"), nullptr);
    EXPECT_TRUE(store->entries.isEmpty());
}

// A vault that fails its integrity check at start is replaced by its last good copy (the list
// before the latest change), and the codes screen says so with the number of accounts in it.
TEST_F(MainOnDiskTest, ADamagedVaultIsReplacedByItsLastGoodCopyAndTheUserIsTold) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
        Vault vault;
        await(vault.load());
        for (int n = 0; n < 3; ++n)
            ASSERT_TRUE(await(vault.add(numbered(n))));
    }
    damage(Vault::storageKey);

    AuthApp* started = startApp();
    Vault* vault = started->services().vault;
    EXPECT_EQ(vault->loadState(), VaultLoadState::RestoredPrevious);
    EXPECT_EQ(vault->accounts(), (QList<OtpAccount>{numbered(0), numbered(1)}));
    unlock(started);
    auto* notice = find<QLabel>("vault-notice-text");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return notice->isVisible(); }, 5000));
    EXPECT_EQ(notice->text(), "Your saved accounts were damaged, so their last good copy was put "
                              "back. The latest change may be missing. Accounts in the last good "
                              "copy: 2");
    // The damaged file is kept aside, and the copy is what the next start reads as it is.
    EXPECT_EQ(QDir(folder).entryList({"unreadable-*"}, QDir::Dirs).size(), 1);
    started = startApp();
    EXPECT_EQ(started->services().vault->loadState(), VaultLoadState::Loaded);
    EXPECT_EQ(started->services().vault->accounts().size(), 2);
}

// Damaged lock records: the start-error screen says the file is damaged and offers the last
// good copy, which brings back the PIN before the latest change.
TEST_F(MainOnDiskTest, DamagedLockRecordsOfferTheirLastGoodCopy) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
        await(lock.setPin("654321"));
    }
    damage(AppLock::pinKey);
    AuthApp* started = startApp();
    ASSERT_EQ(started->homeKind(), AuthApp::Home::StartError);
    EXPECT_TRUE(find<QLabel>("placeholder-text")->text().contains("the file is damaged"));
    EXPECT_NE(find("start-set-aside"), nullptr);
    click("start-last-good-copy");
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->homeKind() == AuthApp::Home::Lock; }, 10000));
    EXPECT_EQ(message(started),
              "The last good copy was put back. The latest change may be missing.");
    EXPECT_EQ(await(started->services().lock->tryPin("123456")), PinResult::ok);
}

// A folder whose key is in a credential store that cannot be reached waits for it, with a way
// to try again, and never makes a key of its own meanwhile.
TEST_F(MainOnDiskTest, AStoreThatCannotBeReachedIsWaitedForWithARetry) {
    useBox();
    {
        AppLock lock;
        await(lock.setPin("123456"));
    }
    store->exists = false;
    AuthApp* started = startApp();
    ASSERT_EQ(started->homeKind(), AuthApp::Home::StartError);
    EXPECT_EQ(find<QLabel>("placeholder-title")->text(),
              QString::fromUtf8("Waiting for this computer's credential store\u2026"));
    EXPECT_EQ(content->findChild<QWidget*>("start-set-aside"), nullptr);

    click("start-retry");
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return message(started) == "Still not possible. Nothing was changed."; }, 5000));
    EXPECT_EQ(started->homeKind(), AuthApp::Home::StartError);
    EXPECT_EQ(store->entries.size(), 1);
    EXPECT_FALSE(QFile::exists(folder + "/master.key"));

    store->exists = true;
    click("start-retry");
    ASSERT_TRUE(QTest::qWaitFor([&] { return started->homeKind() == AuthApp::Home::Lock; }, 10000));
    EXPECT_EQ(await(started->services().lock->tryPin("123456")), PinResult::ok);
}

// The app on a disk where every write fails: each change made on the codes screen says it could
// not be saved, the rows show what is stored, and a restart has lost nothing.
TEST_F(MainOnDiskTest, OnAFullDiskEveryChangeSaysItCouldNotBeSavedAndNothingIsLost) {
    useBox();
    QList<OtpAccount> stored;
    {
        AppLock lock;
        await(lock.setPin("123456"));
        Vault vault;
        await(vault.load());
        await(vault.addAll({numbered(0), numbered(1)}));
        stored = vault.accounts();
    }
    AuthApp* started = startApp();
    unlock(started);
    auto* list = find<CodesListView>("codes-list");
    ASSERT_NE(list, nullptr);
    QCoreApplication::processEvents();
    const auto menu = [&](const QString& entry) {
        const QPoint at = list->rowRect(list->indexForName("acct-n0")).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        click("menu-" + entry);
    };
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"move down",
         [&] {
             menu("down");
         }},
        {"rename",
         [&] {
             menu("rename");
             auto* issuer = find<QLineEdit>("rename-issuer");
             ASSERT_NE(issuer, nullptr);
             issuer->setText("Renamed");
             click("dialog-save");
         }},
        {"delete",
         [&] {
             menu("delete");
             click("dialog-action");
         }},
    };
    setDurableFaultHookForTests(
        [](DurableStep step, const QString&) { return step == DurableStep::Write ? ENOSPC : 0; });
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        if (ui::MessageBar* bar = ui::MessageBar::current(started))
            bar->dismiss();
        change();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return message(started) == "The change could not be saved. Try again."; }, 5000));
        EXPECT_EQ(started->services().vault->accounts(), stored);
    }
    setDurableFaultHookForTests({});

    started = startApp();
    EXPECT_EQ(started->services().vault->loadState(), VaultLoadState::Loaded);
    EXPECT_EQ(started->services().vault->accounts(), stored);
}
