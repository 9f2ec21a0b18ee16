/*
 * Exports the vault's accounts for another app. It keeps only the accounts a file can carry
 * faithfully, asks for identity, and offers the three formats. Before a plain format it warns; for
 * the encrypted one it asks for a new password. It then saves through the file picker and reads
 * the saved file back through the importer, removing it when it differs. Each await is followed by
 * a check of the guarded context, because the screen can close while a dialog or the picker is
 * open.
 */
#include "screens/export_for_app.h"

#include "crypto/off_thread.h"
#include "engine/account_limits.h"
#include "engine/base32.h"
#include "engine/clock.h"
#include "i18n/i18n.h"
#include "screens/confirm_identity.h"
#include "screens/file_picker.h"
#include "screens/seal_with_password.h"
#include "store/vault.h"
#include "transfer/export_file.h"
#include "transfer/import_file.h"
#include "ui/bottom_sheet.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/message_bar.h"

#include <QDateTime>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <iterator>
#include <vector>

namespace keywell {

namespace {

using transfer::ExportFormat;

// Messages are dropped when the screen has gone or is hidden.
void say(const QPointer<QWidget>& context, const QString& text) {
    if (context && context->isVisible())
        ui::MessageBar::show(context, text);
}

// The user's pick of the three files; none when the sheet was closed.
QCoro::Task<std::optional<ExportFormat>> chooseFormat(QWidget* context) {
    auto* sheet = new ui::BottomSheet(context);
    sheet->setObjectName(QStringLiteral("export-menu"));
    const QColor text = QColor::fromRgba(hud::text);
    // The result words are the formats' command-line names, so the entries are "sheet-aegis",
    // "sheet-aegis-plain" and "sheet-otpauth".
    sheet->addEntry(ui::Icon::Lock, text, t(QStringLiteral("Aegis vault, encrypted")),
                    t(QStringLiteral("Locked with a password you choose. Aegis and other apps "
                                     "import it.")),
                    transfer::exportFormatName(ExportFormat::AegisEncrypted));
    // The two plain formats get the warning colour because they hold every secret in the clear.
    const QColor warning = QColor::fromRgba(hud::warningRed);
    sheet->addEntry(ui::Icon::Upload, warning, t(QStringLiteral("Aegis vault, not encrypted")),
                    t(QStringLiteral("Plain JSON that many apps import. Every secret is in the "
                                     "clear.")),
                    transfer::exportFormatName(ExportFormat::AegisPlain));
    sheet->addEntry(ui::Icon::Link, warning, t(QStringLiteral("List of otpauth:// links")),
                    t(QStringLiteral("One setup link a line, for any app that reads them. Every "
                                     "secret is in the clear.")),
                    transfer::exportFormatName(ExportFormat::OtpauthList));
    auto choosing = sheet->exec();
    const QString choice = co_await choosing;
    co_return transfer::exportFormatFromName(choice);
}

QCoro::Task<bool> acceptPlainText(QWidget* context) {
    auto confirming = ui::Dialog::confirm(
        context, t(QStringLiteral("This file will not be encrypted")),
        t(QStringLiteral("Anyone who opens it can make every one of your codes: it holds all "
                         "your secret keys in the clear. Save it only where no one else can read "
                         "it, and delete it once the other app has imported it.")),
        t(QStringLiteral("Cancel")), t(QStringLiteral("Export without encryption")));
    co_return co_await confirming;
}

// The file's bytes, or none when it cannot be read back whole.
std::optional<QByteArray> readBack(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Reading one byte past the import limit tells an oversized file apart from one exactly at the
    // limit. With a limit of N, getting N+1 bytes fails the read-back instead of checking a
    // truncated file.
    QByteArray bytes = file.read(transfer::kMaxImportBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > transfer::kMaxImportBytes)
        return std::nullopt;
    return bytes;
}

// An account another app can take as it is: a kind, hash, digit count and time step that the
// files carry and the importer honours. A stored record from before those limits (a period of 0,
// say) is left out and counted rather than written as something it is not.
bool exportable(const OtpAccount& account) {
    static const QStringList kinds = {QStringLiteral("totp"), QStringLiteral("hotp"),
                                      QStringLiteral("steam")};
    static const QStringList hashes = {QStringLiteral("SHA1"), QStringLiteral("SHA256"),
                                       QStringLiteral("SHA512")};
    // For example, a totp account with algorithm "MD5", or a valid kind with a period of 0, fails
    // here.
    return kinds.contains(account.type) && hashes.contains(account.algorithm) &&
           validSecret(account.secret) && accountProblem(account) == AccountProblem::None;
}

// The same account as far as its codes go: a counter-based account has no time step (Aegis
// keeps none for it), and Steam's codes have their own length.
bool sameInFile(const OtpAccount& read, const OtpAccount& meant) {
    const bool hotp = meant.type == QLatin1String("hotp");
    const bool steam = meant.type == QLatin1String("steam");
    // Digits are skipped for Steam, and the counter replaces the period for hotp, so these fields
    // match what the file formats keep.
    return read.issuer == meant.issuer && read.label == meant.label &&
           read.secret == meant.secret && read.algorithm == meant.algorithm &&
           read.type == meant.type && (steam || read.digits == meant.digits) &&
           (hotp ? read.counter == meant.counter : read.period == meant.period);
}

// Every account read back as it was meant, in order.
bool sameAccounts(const std::vector<OtpAccount>& read, const std::vector<OtpAccount>& meant) {
    // The four-iterator form returns false when the lengths differ, so a dropped or duplicated
    // account fails the check, and so does one out of order.
    return std::equal(read.begin(), read.end(), meant.begin(), meant.end(), sameInFile);
}

// Reads the saved file back through the importer (off the UI thread: an encrypted vault costs a
// key derivation) and compares it with what was meant.
QCoro::Task<bool> readsBackTheSame(QString path, QString password, std::vector<OtpAccount> meant) {
    // Everything is moved into the work item by value because it runs on another thread.
    auto work = [path = std::move(path), password = std::move(password), meant = std::move(meant)] {
        const std::optional<QByteArray> bytes = readBack(path);
        if (!bytes)
            return false;
        const transfer::ImportResult result = transfer::readImport(*bytes, password);
        // Any account the importer skipped also fails the check, even if the rest match.
        return result.error == transfer::ImportError::None && result.skipped == 0 &&
               sameAccounts(result.accounts, meant);
    };
    auto checking = crypto::detail::runOffThread<bool>(std::move(work));
    co_return co_await checking;
}

} // namespace

QString exportFileName(ExportFormat format, const QDate& date) {
    // The name is the fixed prefix, the format's command-line name, a hyphen, the date as eight
    // digits (yyyyMMdd), then ".txt" for the link list or ".json" for both vault formats.
    return QStringLiteral("olva-authenticator-") + transfer::exportFormatName(format) +
           QLatin1Char('-') + date.toString(QStringLiteral("yyyyMMdd")) +
           (format == ExportFormat::OtpauthList ? QStringLiteral(".txt") : QStringLiteral(".json"));
}

QCoro::Task<void> exportForAnotherApp(QWidget* context, Services services) {
    const QPointer<QWidget> shown(context);
    // A snapshot is taken before any await, so the file, the count in the message and the
    // read-back comparison all use the same list.
    const QList<OtpAccount> held = services.vault->accounts();
    std::vector<OtpAccount> accounts;
    std::copy_if(held.begin(), held.end(), std::back_inserter(accounts), exportable);
    // Left-out accounts do not stop the export; their number is appended to the success message.
    const qsizetype leftOut = held.size() - qsizetype(accounts.size());
    // The empty case is checked before asking for identity, so nobody is prompted for nothing.
    if (accounts.empty()) {
        say(shown, t(QStringLiteral("There are no accounts to export yet.")));
        co_return;
    }
    // Every format holds every secret: the same check as a backup.
    auto checking = confirmIdentity(context, services);
    const bool confirmed = co_await checking;
    if (!confirmed || !shown)
        co_return;
    auto choosing = chooseFormat(shown);
    const std::optional<ExportFormat> format = co_await choosing;
    if (!format || !shown)
        co_return;

    // For plain formats the password stays empty, and that empty password is what the read-back
    // hands to the importer.
    QByteArray bytes;
    QString password;
    if (transfer::exportIsPlain(*format)) {
        auto accepting = acceptPlainText(shown);
        const bool accepted = co_await accepting;
        if (!accepted || !shown)
            co_return;
        bytes = transfer::writeExport(*format, accounts);
    } else {
        std::optional<QString> chosen;
        try {
            // The callback writes into bytes by reference. That works because this coroutine's
            // frame stays alive while the sealing is awaited. The vault is written off the UI
            // thread because encrypting it derives a key.
            auto sealing = sealWithNewPassword(
                shown,
                [&bytes, accounts](QString typed) -> QCoro::Task<void> {
                    auto work = [accounts, typed] {
                        return transfer::writeAegisVault(accounts, typed);
                    };
                    auto writing = crypto::detail::runOffThread<QByteArray>(std::move(work));
                    bytes = co_await writing;
                },
                t(QStringLiteral("Password for the export")));
            chosen = co_await sealing;
        } catch (const std::exception&) {
            say(shown, t(QStringLiteral("The export could not be made.")));
            co_return;
        }
        // No password means the user closed the password dialog.
        if (!chosen || !shown)
            co_return;
        password = *chosen;
    }

    // The file name uses the local date from the app's clock.
    const QDate today =
        QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis()).toLocalTime().date();
    auto saving = FilePicker::instance().save(shown, t(QStringLiteral("Export for another app")),
                                              exportFileName(*format, today), bytes);
    const FilePicker::SaveResult saved = co_await saving;
    if (!shown)
        co_return;
    switch (saved.outcome) {
    case FilePicker::SaveOutcome::Saved: {
        // The file is read back with the same password it was sealed with, and compared with the
        // snapshot.
        auto reading = readsBackTheSame(saved.path, password, accounts);
        const bool same = co_await reading;
        if (same) {
            QString done =
                t(QStringLiteral("Exported for another app: %1 accounts")).arg(accounts.size());
            if (leftOut > 0)
                done += QStringLiteral(", ") + t(QStringLiteral("%1 left out")).arg(leftOut);
            say(shown, done);
        } else {
            // A file that does not match is deleted, so no damaged export is left on disk.
            QFile::remove(saved.path);
            say(shown, t(QStringLiteral("The exported file did not read back correctly, so it "
                                        "was removed. Try again.")));
        }
        break;
    }
    case FilePicker::SaveOutcome::Cancelled:
        // A cancelled save is silent.
        break;
    case FilePicker::SaveOutcome::Failed:
        say(shown, t(QStringLiteral("Could not save the file.")));
        break;
    }
}

} // namespace keywell
