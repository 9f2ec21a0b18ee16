#pragma once

// What the probes and benchmarks of the real interface share: sample accounts and the in-memory
// stores and services the interface is built over.

#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "screens/services.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QList>
#include <QString>
#include <memory>

namespace keywell::bench {

// `count` accounts "Example 0", "Example 1", ... of "user0@example.com", ... with one key, their
// ids "0", "1", ...
inline QList<OtpAccount> sampleAccounts(int count) {
    QList<OtpAccount> accounts;
    accounts.reserve(count);
    for (int i = 0; i < count; ++i) {
        OtpAccount account;
        account.id = QString::number(i);
        account.issuer = QStringLiteral("Example %1").arg(i);
        account.label = QStringLiteral("user%1@example.com").arg(i);
        account.secret = QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
        accounts.append(account);
    }
    return accounts;
}

// In-memory secure box and preferences as the shared instances with `pin` as the PIN, and the
// three services over them holding `accounts`; the lock is loaded, so the app starts locked.
inline Services memoryServices(const QList<OtpAccount>& accounts, const QString& pin) {
    // For the rest of the program: the services outlive this call.
    static test::ScopedMemorySecureBox box;
    static test::ScopedMemoryPreferences preferences;
    {
        AppLock lock;
        test::await(lock.setPin(pin));
    }
    Services services{new Vault, new AppLock,
                      new Approvals(SecureBox::instance(), Preferences::instance())};
    test::await(services.vault->addAll(accounts));
    test::await(services.lock->load());
    return services;
}

} // namespace keywell::bench
