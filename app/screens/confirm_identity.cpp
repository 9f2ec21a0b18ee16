/*
 * Runs the identity check: it passes at once without a PIN, tries the platform verifier when
 * biometric unlock is on, and otherwise shows a keypad dialog. The keypad's change handler mirrors
 * each entry and, once the entry reaches the pad's length, starts a detached coroutine that tries
 * the PIN and finishes the dialog.
 */
#include "screens/confirm_identity.h"

#include "i18n/i18n.h"
#include "screens/pin_pad.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "ui/dialog.h"

#include <QPointer>
#include <QWidget>

namespace keywell {

QCoro::Task<bool> confirmIdentity(QWidget* context, Services services) {
    // Guarded so that a context closed during the biometric prompt reads as null rather than being
    // used.
    const QPointer<QWidget> shown(context);
    AppLock* lock = services.lock;
    if (!lock->hasPin())
        co_return true;
    if (lock->biometric()) {
        auto asking = AppLock::biometricAuth(t(QStringLiteral("Confirm it is you")));
        const bool confirmed = co_await asking;
        if (confirmed)
            co_return true;
    }
    // A declined or failed verifier falls through to the PIN, but only while the context still
    // exists to parent the dialog.
    if (!shown)
        co_return false;

    auto* dialog = new ui::Dialog(shown, t(QStringLiteral("Enter your PIN")));
    dialog->setObjectName(QStringLiteral("identity-dialog"));
    auto* pad = new PinPad;
    dialog->addWidget(pad);
    dialog->addButton(t(QStringLiteral("Cancel")), QString(), ui::Dialog::ButtonStyle::Text);
    const QPointer<ui::Dialog> open(dialog);
    pad->setOnChanged([pad, open, services](const QString& entry) {
        pad->setValue(entry);
        if (entry.size() < pad->length())
            return;
        // Stops more digits while the PIN is being tried.
        pad->setEnabled(false);
        // The result decides the dialog; an erase empties what the app holds in memory too,
        // so no later save can write erased accounts back.
        [](QString pin, QPointer<ui::Dialog> dialog, Services services) -> QCoro::Task<void> {
            PinResult result = PinResult::wrong;
            try {
                auto trying = services.lock->tryPin(pin, [services]() -> QCoro::Task<void> {
                    auto wipingVault = services.vault->wipe();
                    co_await wipingVault;
                    auto wipingApprovals = services.approvals->wipe();
                    co_await wipingApprovals;
                });
                result = co_await trying;
            } catch (const std::exception&) {
                result = PinResult::wrong;
            }
            // The user may have pressed Cancel meanwhile, which destroys the dialog.
            if (dialog)
                dialog->finish(result == PinResult::ok ? QStringLiteral("ok") : QString());
        }(entry, open, services);
    });
    auto answering = dialog->exec();
    const QString answer = co_await answering;
    // Cancel and a wrong PIN both finish with an empty word, so only a matching PIN yields true.
    co_return answer == QLatin1String("ok");
}

} // namespace keywell
