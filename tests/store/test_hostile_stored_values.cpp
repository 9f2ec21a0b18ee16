// Stored values read back at start-up, damaged or planted: deep and wide JSON is refused within
// the limits (no crash, no stall) and each store does what it does with any unreadable value.
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/hostile_json.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

using test::await;

TEST(HostileStoredValues, EachStoreRefusesDeepValuesAsUnreadableAndReadsWideOnesQuickly) {
    QList<test::HostileDocument> documents = test::hostileDocuments();
    for (const auto& document : test::hostileDocuments())
        documents.append({document.name, "[" + document.text + "]"});
    for (const auto& document : documents) {
        SCOPED_TRACE(document.text.left(12).toStdString());
        // One account object with 200000 members the vault does not know: within its limits,
        // read in linear time as one account with the defaults.
        const bool oneWideAccount = document.text.startsWith("[{\"0\"");
        const QString stored = QString::fromLatin1(document.text);
        ScopedInstance<test::MemorySecureBox> box;
        box->values.insert(Vault::storageKey, stored);
        box->values.insert(QStringLiteral("pairings.v1"), stored);
        box->values.insert(AppLock::settingsKey, stored);

        Vault vault;
        await(vault.load());
        if (oneWideAccount) {
            EXPECT_EQ(vault.loadState(), VaultLoadState::Loaded);
            EXPECT_EQ(vault.accounts().size(), 1);
        } else {
            EXPECT_EQ(vault.loadState(), VaultLoadState::Unreadable);
            EXPECT_EQ(box->values.value(vault.unreadableKey()), stored);
        }

        test::MemoryPreferences preferences;
        Approvals approvals(*box, preferences);
        await(approvals.load());
        EXPECT_TRUE(approvals.pairings().isEmpty());

        AppLock lock;
        await(lock.load());
        EXPECT_EQ(lock.autoLockSeconds(), 30); // the default
        EXPECT_FALSE(lock.hideCodes());
    }
}

} // namespace
} // namespace keywell
