#include "main.h"

#include "auth_app.h"
#include "credential_store_wait.h"
#include "family/core/hookup.h"
#include "family/update/process_control.h"
#include "family/update/update_folder.h"
#include "family/views/zoom.h"
#include "i18n/i18n.h"
#include "platform/keystore_box.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "start_problem.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/auto_backup.h"
#include "store/vault.h"
#include "ui/first_paint.h"

#include <QLayout>
#include <QWidget>

namespace keywell {

QCoro::Task<AuthApp*> main(QWidget* content, std::function<void()> firstFrameReady,
                           QStringList arguments) {
    auto initialising = initI18n();
    co_await initialising;

    // A credential store slow to give the master key shows the window with a word about it.
    CredentialStoreWait waiting(content, firstFrameReady);

    Services services;
    services.vault = new Vault;
    services.lock = new AppLock;
    services.approvals = new Approvals(SecureBox::instance(), Preferences::instance());
    // A child of the vault it watches, so it never outlives it.
    services.backups = new AutoBackup(*services.vault, SecureBox::instance(),
                                      Preferences::instance(), services.vault);

    std::optional<StartProblem> startProblem;
    auto lockLoad = services.lock->load();
    auto approvalsLoad = services.approvals->load();
    try {
        co_await lockLoad;
    } catch (const std::exception& error) {
        // Without the lock state the app must not offer a PIN set-up that could overwrite a
        // stored PIN, nor show codes unguarded.
        startProblem = startProblemOf(error);
    }
    bool lastGoodCopy = false;
    if (startProblem == StartProblem::Damaged) {
        if (KeystoreBox* box = KeystoreBox::shared()) {
            try {
                auto finding = box->keysWithLastGoodCopy();
                const QStringList keys = co_await finding;
                lastGoodCopy = !keys.isEmpty();
            } catch (const std::exception&) {
            }
        }
    }
    try {
        co_await approvalsLoad;
    } catch (const std::exception&) {
        // Unpaired for this run; the stored pairings stay untouched.
    }

    hookUpOlva(arguments);

    waiting.end();
    auto* root = new AuthApp(services);
    if (startProblem)
        root->setStartError(*startProblem, lastGoodCopy);
    // Every page and overlay lives in the root, so the zoom around it magnifies them all.
    QWidget* wrapper = OlvaZoom::builder(root, content);
    if (content->layout() != nullptr)
        content->layout()->addWidget(wrapper);
    wrapper->show();
    // Shown once it sits in the window, so it watches that window.
    root->show();
    if (firstFrameReady && !waiting.shownWindow())
        firstFrameReady();

    // The accounts are read once the first screen is drawn (or a second later at most): it (PIN
    // set-up or the lock screen) needs none, and with many accounts their read is most of the
    // start. The codes screen can only follow a PIN, so it never comes first; it shows nothing
    // while the read runs, and changes asked for meanwhile wait for it (Vault::isLoading). The load
    // reports its failures through its load state and never throws, and runs on by itself.
    const auto loadAccounts = [vault = services.vault] {
        auto loading = vault->load();
    };
    // An update keeps the tree it replaced until the new version has started: this one has.
    const auto started = [] {
        olvaDropUpdateBackup(olvaProcessControl().programPath());
    };
    if (root->isVisible()) {
        services.vault->announceLoad();
        ui::afterFirstPaint(root, 1000, loadAccounts);
        ui::afterFirstPaint(root, 1000, started);
    } else {
        loadAccounts();
        started();
    }
    co_return root;
}

} // namespace keywell
