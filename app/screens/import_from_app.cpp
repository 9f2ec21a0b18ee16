/*
 * Reads another app's export from disk, decodes it on a worker thread, and adds the accounts to
 * the vault. importFromAppFile first reads the bytes up to a size bound and tries them without a
 * password. When the reader asks for one, it decodes the same bytes again inside the password
 * dialog's check, keeping the latest result in a shared slot. After each await it confirms the
 * context widget still exists, then shows either the failure or the final counts on the message
 * bar. chooseAndImportFromApp puts the open dialog in front of the same steps.
 */
#include "screens/import_from_app.h"

#include "crypto/off_thread.h"
#include "i18n/i18n.h"
#include "screens/file_picker.h"
#include "screens/password_dialog.h"
#include "store/vault.h"
#include "transfer/import_file.h"
#include "ui/message_bar.h"

#include <QFile>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace keywell {

namespace {

using transfer::ImportError;
using transfer::ImportResult;

// Messages appear only while the widget is alive and visible; otherwise they are dropped.
void say(const QPointer<QWidget>& context, const QString& text) {
    if (context && context->isVisible())
        ui::MessageBar::show(context, text);
}

// The file's bytes, or none when it cannot be read or is larger than any export; reading stops
// past the bound for files that do not tell their size.
std::optional<QByteArray> readExportFile(const QString& path) {
    QFile file(path);
    // Checking size() first refuses an oversized file without reading any of it.
    if (!file.open(QIODevice::ReadOnly) || file.size() > transfer::kMaxImportBytes)
        return std::nullopt;
    // Asking for one byte past the bound tells a file exactly at the limit from a larger one. With
    // a limit of N, getting N+1 bytes back means the file is too large.
    QByteArray bytes = file.read(transfer::kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > transfer::kMaxImportBytes)
        return std::nullopt;
    return bytes;
}

QCoro::Task<ImportResult> readOffThread(QByteArray bytes, std::optional<QString> password) {
    // The bytes and password are moved into the lambda, so the work carries its own data to the
    // worker thread.
    auto work = [bytes = std::move(bytes), password = std::move(password)] {
        return transfer::readImport(bytes, password);
    };
    auto reading = crypto::detail::runOffThread<ImportResult>(std::move(work));
    co_return co_await reading;
}

QString failureText(const ImportResult& result) {
    QString text = t(transfer::importErrorText(result.error));
    // "... is not an export from" + " Aegis.": the app's own name, the same in every language.
    if (result.error == ImportError::Damaged && result.format)
        text += QLatin1Char(' ') + transfer::importFormatTitle(*result.format) + QLatin1Char('.');
    return text;
}

} // namespace

QCoro::Task<bool> importFromAppFile(QWidget* context, Services services, QString path) {
    const QPointer<QWidget> shown(context);
    std::optional<QByteArray> bytes = readExportFile(path);
    if (!bytes) {
        // An unreadable or oversized file is reported the same way as content no reader
        // recognises.
        say(shown, t(transfer::importErrorText(ImportError::NotRecognised)));
        co_return false;
    }
    // Each attempt decodes these same bytes: the first try without a password and every password
    // tried in the dialog.
    const QByteArray read = std::move(*bytes);
    auto first = readOffThread(read, std::nullopt);
    ImportResult result = co_await first;
    // The widget may have closed during the read on the worker thread; if so, nothing is shown or
    // added.
    if (!shown)
        co_return false;
    if (result.error == ImportError::PasswordNeeded) {
        // The password is tried while its dialog is open: a wrong one keeps it there.
        auto opened = std::make_shared<ImportResult>();
        const PasswordCheck check =
            [read, opened](QString password) -> QCoro::Task<std::optional<QString>> {
            auto reading = readOffThread(read, password);
            *opened = co_await reading;
            // Only a wrong password keeps the dialog open with a message. Any other outcome,
            // including other errors, closes it, and that result is judged below.
            if (opened->error == ImportError::WrongPassword)
                co_return t(transfer::importErrorText(ImportError::WrongPassword));
            co_return std::nullopt;
        };
        const QString title = t(QStringLiteral("Password of the export")) + QStringLiteral(": ") +
                              transfer::importFormatTitle(
                                  result.format.value_or(transfer::ImportFormat::OtpauthList));
        auto asking = askPassword(shown, false, check, title);
        const std::optional<QString> password = co_await asking;
        // Cancelling, or the widget closing while the dialog was open, ends the import without a
        // message.
        if (!password || !shown)
            co_return false;
        // opened now holds the result of the last check, the one for the accepted password.
        result = std::move(*opened);
    }
    if (result.error != ImportError::None) {
        say(shown, failureText(result));
        co_return false;
    }
    const QList<OtpAccount> accounts(result.accounts.begin(), result.accounts.end());
    std::pair<int, int> counts;
    try {
        auto adding = services.vault->addAll(accounts);
        counts = co_await adding;
    } catch (const std::exception&) {
        // The vault has already let go of what it could not write.
        say(shown, t(QStringLiteral("The accounts could not be saved. Try again.")));
        co_return false;
    }
    // added counts new accounts and present counts those already in the vault. skipped comes from
    // the reader, not the vault.
    const auto [added, present] = counts;
    // "Imported 3, 2 already there, 1 left out": the parts with nothing to count are left off.
    QString message = t(QStringLiteral("Imported")) + QLatin1Char(' ') + QString::number(added);
    if (present > 0)
        message += QStringLiteral(", ") + t(QStringLiteral("%1 already there")).arg(present);
    if (result.skipped > 0)
        message += QStringLiteral(", ") + t(QStringLiteral("%1 left out")).arg(result.skipped);
    say(shown, message);
    // True only when at least one account is new, so a file whose accounts are all already present
    // returns false.
    co_return added > 0;
}

QCoro::Task<bool> chooseAndImportFromApp(QWidget* context, Services services) {
    const QPointer<QWidget> shown(context);
    auto choosing =
        FilePicker::instance().open(context, t(QStringLiteral("Import from another app…")), {});
    const std::optional<QString> path = co_await choosing;
    // A cancelled dialog or a closed widget returns false without a message.
    if (!path || !shown)
        co_return false;
    auto importing = importFromAppFile(shown, services, *path);
    co_return co_await importing;
}

} // namespace keywell
