#include "screens/handle_code.h"

#include "engine/google_migration.h"
#include "engine/otpauth_link.h"
#include "i18n/i18n.h"
#include "store/approvals.h"
#include "store/pair_link.h"
#include "store/vault.h"
#include "ui/message_bar.h"

#include <QPointer>
#include <QWidget>

namespace keywell {

namespace {

void say(const QPointer<QWidget>& context, const QString& text) {
    if (context && context->isVisible())
        ui::MessageBar::show(context, text);
}

QCoro::Task<bool> dispatch(QPointer<QWidget> shown, Services services, QString text);

} // namespace

QCoro::Task<bool> handleCode(QWidget* context, Services services, QString text) {
    const QPointer<QWidget> shown(context);
    try {
        auto dispatching = dispatch(shown, services, text);
        co_return co_await dispatching;
    } catch (const std::exception&) {
        // The vault keeps the change in memory but could not write it; say so rather than
        // report an add that will not survive a restart.
        say(shown, t(QStringLiteral("The account could not be saved. Try again.")));
    }
    co_return false;
}

namespace {

QCoro::Task<bool> dispatch(QPointer<QWidget> shown, Services services, QString text) {
    if (std::optional<OtpAccount> account = parseOtpAuth(text)) {
        auto adding = services.vault->add(*account);
        const bool added = co_await adding;
        say(shown, added ? t(QStringLiteral("Added")) + QStringLiteral(": ") + account->title()
                         : t(QStringLiteral("This account is already here.")));
        co_return added;
    }

    const std::vector<OtpAccount> imported = parseGoogleMigration(text);
    if (!imported.empty()) {
        auto adding = services.vault->addAll(QList<OtpAccount>(imported.begin(), imported.end()));
        const auto [added, present] = co_await adding;
        QString message = t(QStringLiteral("Imported")) + QLatin1Char(' ') + QString::number(added);
        if (present > 0)
            message += QStringLiteral(" · ") + t(QStringLiteral("already here")) +
                       QLatin1Char(' ') + QString::number(present);
        say(shown, message);
        co_return added > 0;
    }

    if (!parsePairLink(text)) {
        say(shown, t(QStringLiteral("This QR code is not a sign-in code.")));
        co_return false;
    }
    auto pairing = services.approvals->pair(text, t(QStringLiteral("Phone")));
    const std::optional<QString> error = co_await pairing;
    say(shown,
        error ? t(*error) : t(QStringLiteral("Paired — sign-ins can now be approved here.")));
    co_return !error.has_value();
}

} // namespace

} // namespace keywell
