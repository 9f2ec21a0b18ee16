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
#include <exception>
#include <utility>

namespace keywell {

namespace {

void say(const QPointer<QWidget>& context, const QString& text) {
    if (context && context->isVisible())
        ui::MessageBar::show(context, text);
}

// What one reading holds, in reading order.
struct Reading {
    QList<OtpAccount> accounts;
    bool fromMigration = false; // some accounts came from a migration link
    QStringList pairLinks;      // distinct pairing links
    // A setup link whose digits or period cannot be honoured: said when nothing else was found.
    AccountProblem refused = AccountProblem::None;
};

Reading read(const QStringList& texts) {
    Reading reading;
    for (const QString& text : texts) {
        OtpAuthReading link = readOtpAuth(text);
        if (link.account) {
            reading.accounts.append(std::move(*link.account));
            continue;
        }
        if (link.problem != AccountProblem::None) {
            reading.refused = link.problem;
            continue;
        }
        const std::vector<OtpAccount> imported = parseGoogleMigration(text);
        if (!imported.empty()) {
            reading.accounts.append(QList<OtpAccount>(imported.begin(), imported.end()));
            reading.fromMigration = true;
            continue;
        }
        if (parsePairLink(text) && !reading.pairLinks.contains(text))
            reading.pairLinks.append(text);
        // Anything else is ignored here; it is reported only when nothing else was found.
    }
    return reading;
}

struct Outcome {
    bool done = false; // something was added or paired
    QString message;
};

QCoro::Task<Outcome> addAccounts(Services services, Reading reading) {
    // One setup link alone is one account, added and named; anything more is an import.
    const bool single = reading.accounts.size() == 1 && !reading.fromMigration;
    try {
        if (single) {
            const OtpAccount account = reading.accounts.front();
            auto adding = services.vault->add(account);
            const bool added = co_await adding;
            co_return Outcome{added, added ? t(QStringLiteral("Added")) + QStringLiteral(": ") +
                                                 account.title()
                                           : t(QStringLiteral("This account is already here."))};
        }
        auto adding = services.vault->addAll(reading.accounts);
        const auto [added, present] = co_await adding;
        QString message = t(QStringLiteral("Imported")) + QLatin1Char(' ') + QString::number(added);
        if (present > 0)
            message += QStringLiteral(" · ") + t(QStringLiteral("already here")) +
                       QLatin1Char(' ') + QString::number(present);
        co_return Outcome{added > 0, message};
    } catch (const std::exception&) {
        // The vault has already let go of what it could not write.
    }
    co_return Outcome{false,
                      single ? t(QStringLiteral("The account could not be saved. Try again."))
                             : t(QStringLiteral("The accounts could not be saved. Try again."))};
}

QCoro::Task<Outcome> pairWith(Services services, QString link) {
    std::optional<QString> error;
    try {
        auto pairing = services.approvals->pair(link, t(QStringLiteral("Phone")));
        error = co_await pairing;
    } catch (const std::exception&) {
        // Pairing reports its own failures as texts; whatever escapes it is still a pairing that
        // did not happen, never an account that was not saved.
        error = QStringLiteral("Could not pair this computer.");
    }
    co_return Outcome{!error.has_value(),
                      error ? t(*error)
                            : t(QStringLiteral("Paired — sign-ins can now be approved here."))};
}

} // namespace

QCoro::Task<bool> handleCode(QWidget* context, Services services, QString text) {
    auto handling = handleCodes(context, services, QStringList{std::move(text)});
    co_return co_await handling;
}

QCoro::Task<bool> handleCodes(QWidget* context, Services services, QStringList texts) {
    const QPointer<QWidget> shown(context);
    const Reading reading = read(texts);
    if (reading.accounts.isEmpty() && reading.pairLinks.isEmpty()) {
        say(shown, reading.refused != AccountProblem::None
                       ? t(accountProblemText(reading.refused))
                       : t(QStringLiteral("This QR code is not a sign-in code.")));
        co_return false;
    }
    bool done = false;
    QStringList messages;
    if (!reading.accounts.isEmpty()) {
        auto adding = addAccounts(services, reading);
        const Outcome outcome = co_await adding;
        done = done || outcome.done;
        messages.append(outcome.message);
    }
    for (const QString& link : reading.pairLinks) {
        auto pairing = pairWith(services, link);
        const Outcome outcome = co_await pairing;
        done = done || outcome.done;
        messages.append(outcome.message);
    }
    say(shown, messages.join(QLatin1Char('\n')));
    co_return done;
}

} // namespace keywell
