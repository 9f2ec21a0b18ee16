/*
 * Asks for a new password, then runs the seal step with it while a scoped notice shows
 * "Encrypting…". The notice lives in the coroutine frame, so its destructor takes the message down
 * whether the step returns or throws.
 */
#include "screens/seal_with_password.h"

#include "i18n/i18n.h"
#include "screens/password_dialog.h"
#include "ui/message_bar.h"

#include <QPointer>
#include <QWidget>

namespace keywell {

namespace {

// "Encrypting…" on the message bar for as long as it lives, unless another message replaced it.
class EncryptingNotice {
public:
    explicit EncryptingNotice(QWidget* context) {
        ui::MessageBar::show(context, t(QStringLiteral("Encrypting…")));
        // A guarded pointer, so the bar is dismissed only if it still exists when the notice ends.
        _bar = ui::MessageBar::current(context);
    }
    ~EncryptingNotice() {
        if (_bar)
            _bar->dismiss();
    }
    EncryptingNotice(const EncryptingNotice&) = delete;
    EncryptingNotice& operator=(const EncryptingNotice&) = delete;

private:
    QPointer<ui::MessageBar> _bar;
};

} // namespace

QCoro::Task<std::optional<QString>> sealWithNewPassword(QWidget* context, SealStep seal,
                                                        QString title) {
    const QPointer<QWidget> shown(context);
    auto asking = askPassword(context, true, {}, title);
    const std::optional<QString> password = co_await asking;
    if (!password || !shown)
        co_return std::nullopt;
    const EncryptingNotice notice(shown);
    auto sealing = seal(*password);
    co_await sealing;
    co_return password;
}

} // namespace keywell
