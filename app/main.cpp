#include "main.h"

#include "auth_app.h"
#include "i18n/i18n.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"

#include <QLayout>
#include <QWidget>

namespace keywell {

QCoro::Task<AuthApp*> main(QWidget* content, std::function<void()> firstFrameReady) {
    co_await initI18n();

    Services services;
    services.vault = new Vault;
    services.lock = new AppLock;
    services.approvals = new Approvals(SecureBox::instance(), Preferences::instance());

    // The accounts are read in the background: the first screen (PIN set-up or the lock screen)
    // needs none, and with many accounts the read is most of the start. The codes screen shows
    // nothing while it runs, and changes made meanwhile wait for it (Vault::isLoading). The load
    // reports its own failures through its load state and never throws; the task runs on
    // after this one has finished.
    auto vaultLoad = services.vault->load();

    QString startError;
    auto lockLoad = services.lock->load();
    auto approvalsLoad = services.approvals->load();
    try {
        co_await lockLoad;
    } catch (const std::exception&) {
        // Without the lock state the app must not offer a PIN set-up that could overwrite a
        // stored PIN, nor show codes unguarded.
        startError = t(QStringLiteral("The secure store could not be read, so the app cannot "
                                      "check your PIN. Nothing was changed. Close the app and "
                                      "try again."));
    }
    try {
        co_await approvalsLoad;
    } catch (const std::exception&) {
        // Unpaired for this run; the stored pairings stay untouched.
    }

    auto* root = new AuthApp(services, content);
    if (!startError.isEmpty())
        root->setStartError(startError);
    if (content->layout() != nullptr)
        content->layout()->addWidget(root);
    root->show();
    if (firstFrameReady)
        firstFrameReady();
    co_return root;
}

} // namespace keywell
