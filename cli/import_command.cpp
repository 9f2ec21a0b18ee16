// keywell-cli import [--format NAME] FILE: the accounts of another app's export file.
#include "account_files.h"
#include "command.h"
#include "output.h"
#include "password_input.h"
#include "transfer/import_file.h"

#include <QFile>

namespace keywell::cli {

namespace {

using namespace keywell::transfer;

const QString kName = QStringLiteral("import");

// The list is built from allImportFormats, so the error message follows the formats the reader
// knows.
QString formatNames() {
    QStringList names;
    for (ImportFormat format : allImportFormats())
        names.append(importFormatName(format));
    return names.join(QStringLiteral(", "));
}

// Builds the error text, the format title and a period only for a damaged file of known format,
// then any detail in parentheses, for example "TEXT TITLE. (DETAIL)".
QString reasonOf(const ImportResult& result) {
    QString reason = importErrorText(result.error);
    if (result.error == ImportError::Damaged && result.format)
        reason += QLatin1Char(' ') + importFormatTitle(*result.format) + QLatin1Char('.');
    if (!result.detail.isEmpty())
        reason += QStringLiteral(" (") + result.detail + QLatin1Char(')');
    return reason;
}

int run(const QStringList& arguments) {
    std::optional<ImportFormat> forced;
    QStringList paths;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" and every argument after "--" count as file paths; exactly one is required
        // below.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            paths.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--format") || argument.startsWith(u"--format=")) {
            QString value;
            if (argument == QLatin1String("--format")) {
                if (++i == arguments.size())
                    return usageError(kName, QStringLiteral("--format needs a value"));
                value = arguments[i];
            } else {
                // mid(9) drops "--format="; an empty value is then refused as an unknown format.
                value = argument.mid(9);
            }
            forced = importFormatFromName(value);
            if (!forced)
                return usageError(kName,
                                  QStringLiteral("unknown format; one of: ") + formatNames());
        } else {
            return usageError(kName,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
        }
    }
    if (paths.size() != 1)
        return usageError(kName, QStringLiteral("give exactly one export file"));

    QFile file(paths.first());
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("keywell-cli %1: cannot read '%2': %3")
                       .arg(kName, paths.first(), file.errorString()));
        return kExitFailure;
    }
    // A file too large to be an export is refused unread.
    if (file.size() > kMaxImportBytes) {
        printError(QStringLiteral("keywell-cli %1: %2 (over 64 MiB)")
                       .arg(kName, importErrorText(ImportError::NotRecognised)));
        return kExitFailure;
    }
    // The read is capped one byte past the limit, so it stays bounded even if the file is larger
    // than its reported size.
    const QByteArray bytes = file.read(kMaxImportBytes + 1);
    // read() returns what it got even on failure, so the error state is checked explicitly.
    if (file.error() != QFileDevice::NoError) {
        printError(QStringLiteral("keywell-cli %1: cannot read '%2': %3")
                       .arg(kName, paths.first(), file.errorString()));
        return kExitFailure;
    }

    // The first attempt passes no password; only a PasswordNeeded result leads to a prompt, so
    // plain files never read standard input.
    ImportResult result = readImport(bytes, std::nullopt, forced);
    if (result.error == ImportError::PasswordNeeded) {
        // When the format is unknown the title is empty and the prompt has no format name.
        const QString title = result.format ? importFormatTitle(*result.format) : QString();
        const auto password =
            readPassword(QStringLiteral("Password of the %1 export: ").arg(title));
        if (!password) {
            printError(QStringLiteral("keywell-cli %1: no password given").arg(kName));
            return kExitFailure;
        }
        // The second attempt keeps the forced format and replaces the whole result, so a wrong
        // password appears as that attempt's error.
        result = readImport(bytes, password, forced);
    }
    // On any error no account is printed, matching the help text.
    if (result.error != ImportError::None) {
        printError(QStringLiteral("keywell-cli %1: %2").arg(kName, reasonOf(result)));
        return kExitFailure;
    }
    for (const OtpAccount& account : result.accounts)
        printAccount(account);
    // Skipped entries do not change the exit status; their description in detail goes to standard
    // error after the accounts.
    if (result.skipped > 0)
        printError(QStringLiteral("keywell-cli %1: %2").arg(kName, result.detail));
    return kExitOk;
}

} // namespace

Command importCommand() {
    return Command{
        kName, QStringLiteral("print the accounts of another authenticator app's export file"),
        QStringLiteral(
            "Usage: keywell-cli import [--format NAME] FILE\n"
            "\n"
            "Reads the export file of another authenticator app and prints every account it\n"
            "holds as one compact JSON object per line, in the stored form (as `parse` does):\n"
            "  "
            "{\"id\",\"issuer\",\"label\",\"secret\",\"algorithm\",\"digits\",\"period\",\"type\","
            "\"counter\"}\n"
            "with \"type\" \"totp\", \"hotp\" or \"steam\". The format is found from the file's\n"
            "content: Aegis (plain or encrypted), 2FAS (plain or encrypted), andOTP (JSON or\n"
            "encrypted .bin), Bitwarden (JSON or CSV), Ente Auth (plain text), FreeOTP+,\n"
            "Proton Authenticator, Authenticator Pro / Stratum (plain or encrypted), a Steam\n"
            ".maFile, or a text file of otpauth:// links (one per line; blank lines and lines\n"
            "starting with # are passed over). Entries of kinds this app cannot compute (mOTP,\n"
            "Yandex ...) are left out and named on standard error by their position.\n"
            "\n"
            "An encrypted file asks for its password: typed without echo on a terminal,\n"
            "otherwise the first line of standard input. The output contains the secrets.\n"
            "\n"
            "Options:\n"
            "  --format NAME  read the file as this format: aegis, 2fas, andotp, bitwarden,\n"
            "                 ente, freeotp-plus, proton, authenticator-pro, steam, otpauth\n"
            "  --help         show this help\n"
            "\n"
            "Exit status: 0 when the file was read; 1 on a wrong password or a file that cannot\n"
            "be read (the reason on standard error; no account is printed then); 2 on a usage\n"
            "error."),
        run};
}

} // namespace keywell::cli
