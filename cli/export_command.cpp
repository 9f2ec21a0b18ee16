// keywell-cli export --format aegis|aegis-plain|otpauth [-o FILE] BACKUP: a backup's accounts as
// a file another authenticator app imports.
#include "account_files.h"
#include "command.h"
#include "output.h"
#include "password_input.h"
#include "platform/durable_file.h"
#include "store/backup.h"
#include "transfer/export_file.h"

#include <QCoroTask>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <unistd.h>

namespace keywell::cli {

namespace {

using namespace keywell::transfer;

const QString kName = QStringLiteral("export");

// Two names for one file: the export must never replace the backup it is made from.
bool sameFile(const QString& a, const QString& b) {
    const QFileInfo first(a);
    const QFileInfo second(b);
    // An output file that does not exist yet cannot be the backup, so a fresh file name is never
    // compared.
    if (!second.exists())
        return false;
    // canonicalFilePath resolves symbolic links and ".." and is empty when the backup path does
    // not exist, so a missing backup never counts as a match.
    const QString canonical = first.canonicalFilePath();
    return !canonical.isEmpty() && canonical == second.canonicalFilePath();
}

int run(const QStringList& arguments) {
    std::optional<ExportFormat> format;
    QString output;
    bool outputGiven = false;
    bool samePassword = false;
    QStringList paths;
    bool optionsEnded = false;
    // Gives an option's value either from the next argument, advancing i, or from the text after
    // "=". For example, "--format=otpauth" gives "otpauth". It returns nullopt only when the bare
    // option is the last argument.
    const auto valueOf = [&](qsizetype& i, const QString& option) -> std::optional<QString> {
        const QString& argument = arguments[i];
        if (argument == option) {
            if (++i == arguments.size())
                return std::nullopt;
            return arguments[i];
        }
        return argument.mid(option.size() + 1);
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // Positional arguments are backup paths; more than one is refused after the loop.
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            paths.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--format") || argument.startsWith(u"--format=")) {
            const auto value = valueOf(i, QStringLiteral("--format"));
            if (!value)
                return usageError(kName, QStringLiteral("--format needs a value"));
            // A later --format replaces an earlier one.
            format = exportFormatFromName(*value);
            if (!format)
                return usageError(kName,
                                  QStringLiteral("unknown format; one of: aegis, aegis-plain, "
                                                 "otpauth"));
        } else if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            // "-o" has no "=" form, so only "--output=FILE" is matched separately, further down.
            if (++i == arguments.size())
                return usageError(kName, QStringLiteral("'%1' needs a file name").arg(argument));
            output = arguments[i];
            // outputGiven tells "no output option", which means standard output, apart from an
            // explicitly empty name, which is refused below.
            outputGiven = true;
        } else if (argument.startsWith(u"--output=")) {
            // mid(9) drops "--output=", so "--output=" alone leaves an empty name.
            output = argument.mid(9);
            outputGiven = true;
        } else if (argument == QLatin1String("--same-password")) {
            samePassword = true;
        } else {
            return usageError(kName,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
        }
    }
    if (!format)
        return usageError(kName, QStringLiteral("no format given (--format aegis, aegis-plain "
                                                "or otpauth)"));
    if (paths.size() != 1)
        return usageError(kName, QStringLiteral("give exactly one backup file"));
    // Every argument check runs before any file is read or any password is asked for, so a usage
    // error never consumes standard input.
    if (samePassword && *format != ExportFormat::AegisEncrypted)
        return usageError(kName, QStringLiteral("--same-password is only for --format aegis"));
    if (outputGiven && output.isEmpty())
        return usageError(kName, QStringLiteral("the output file name is empty"));
    // The check runs only when an output file is named; writing to standard output cannot replace
    // the backup.
    if (!output.isEmpty() && sameFile(paths.first(), output))
        return usageError(kName, QStringLiteral("the export would replace the backup itself"));

    auto bytes =
        readInputFile(kName, paths.first(),
                      QStringLiteral("keywell-cli %1: %2").arg(kName, BackupError::notABackup));
    // A file that could not be read ends the command with status 1.
    if (!bytes)
        return kExitFailure;
    // The backup password is read first. With piped input it is therefore line one, and the aegis
    // export password is line two.
    const auto password = readPassword(QStringLiteral("Backup password: "));
    if (!password) {
        printError(QStringLiteral("keywell-cli %1: no password given").arg(kName));
        return kExitFailure;
    }
    // openBackup is a QCoro task; waitFor runs it to completion here because run is synchronous. A
    // non-empty failure text is printed as given.
    const OpenedBackup opened = QCoro::waitFor(openBackup(std::move(*bytes), *password));
    if (!opened.failure.isEmpty()) {
        printError(QStringLiteral("keywell-cli %1: %2").arg(kName, opened.failure));
        return kExitFailure;
    }
    const QList<OtpAccount>& accounts = opened.accounts;

    QString exportPassword;
    // Only the encrypted Aegis format uses a password; the other formats get an empty one.
    if (*format == ExportFormat::AegisEncrypted) {
        if (samePassword) {
            exportPassword = *password;
        } else {
            const auto given = readPassword(QStringLiteral("Password for the Aegis export: "));
            if (!given) {
                printError(QStringLiteral("keywell-cli %1: no export password given (the second "
                                          "line of standard input, or --same-password)")
                               .arg(kName));
                return kExitFailure;
            }
            // The password is asked a second time only on a terminal. Piped input supplies it
            // once, as the help text describes.
            if (isatty(STDIN_FILENO)) {
                const auto again = readPassword(QStringLiteral("Repeat the export password: "));
                // The optionals are compared, so a repeat that hits end of input (nullopt) also
                // counts as different.
                if (again != given) {
                    printError(QStringLiteral("keywell-cli %1: the passwords differ").arg(kName));
                    return kExitFailure;
                }
            }
            exportPassword = *given;
        }
        // This check covers both paths, so an empty backup password used with --same-password is
        // refused as well.
        if (exportPassword.isEmpty()) {
            printError(QStringLiteral("keywell-cli %1: the export password is empty").arg(kName));
            return kExitFailure;
        }
    }

    QByteArray content;
    try {
        // The accounts are copied into the container that writeExport takes. Any std::exception it
        // throws becomes a status-1 message instead of ending the program.
        content = writeExport(*format, {accounts.begin(), accounts.end()}, exportPassword);
    } catch (const std::exception& error) {
        printError(
            QStringLiteral("keywell-cli %1: %2").arg(kName, QString::fromUtf8(error.what())));
        return kExitFailure;
    }
    // The warning goes to standard error, so an export piped from standard output stays unmixed.
    if (exportIsPlain(*format))
        printError(QStringLiteral("keywell-cli %1: warning: this file holds every secret in the "
                                  "clear; anyone who reads it can make your codes. Delete it "
                                  "once it is imported.")
                       .arg(kName));
    // A short write or a failed flush is reported as failure, so a full disk or a closed pipe does
    // not end with status 0.
    if (output.isEmpty()) {
        if (std::fwrite(content.constData(), 1, size_t(content.size()), stdout) !=
                size_t(content.size()) ||
            std::fflush(stdout) != 0) {
            printError(
                QStringLiteral("keywell-cli %1: cannot write to standard output").arg(kName));
            return kExitFailure;
        }
        return kExitOk;
    }
    // Owner-only, and whole or not at all.
    const DurableWrite written = replaceFileDurably(output, content);
    // A failed DurableWrite carries its own message, which is printed after the file name.
    if (!written) {
        printError(QStringLiteral("keywell-cli %1: cannot write '%2': %3")
                       .arg(kName, output, written.message()));
        return kExitFailure;
    }
    // The count goes to standard error on success too, keeping standard output free.
    printError(QStringLiteral("keywell-cli %1: %2 accounts written to '%3'")
                   .arg(kName)
                   .arg(accounts.size())
                   .arg(output));
    return kExitOk;
}

} // namespace

Command exportCommand() {
    return Command{
        kName, QStringLiteral("write a backup's accounts as a file another authenticator imports"),
        QStringLiteral(
            "Usage: keywell-cli export --format aegis|aegis-plain|otpauth [-o FILE] BACKUP\n"
            "\n"
            "Opens the backup (.oab) and writes its accounts in a format other authenticator\n"
            "apps import:\n"
            "  aegis        an Aegis vault sealed with a password (scrypt + AES-256-GCM)\n"
            "  aegis-plain  an Aegis vault in plain JSON\n"
            "  otpauth      one otpauth:// link a line (with digits, period, algorithm, the\n"
            "               counter of HOTP accounts and type steam for Steam accounts)\n"
            "The plain formats hold every secret in the clear: a warning says so.\n"
            "\n"
            "The backup password is typed without echo on a terminal, otherwise it is the first\n"
            "line of standard input. For --format aegis the export's own password follows: typed\n"
            "twice on a terminal, otherwise the second line of standard input; with\n"
            "--same-password the backup password seals the export too.\n"
            "\n"
            "Options:\n"
            "  --format NAME      aegis, aegis-plain or otpauth (required)\n"
            "  -o, --output FILE  write the export there, readable by its owner only (0600);\n"
            "                     without it the export goes to standard output\n"
            "  --same-password    seal an aegis export with the backup password\n"
            "  --help             show this help\n"
            "\n"
            "Exit status: 0 when the export was written; 1 on a wrong password or a backup or\n"
            "output that cannot be read or written (the reason on standard error); 2 on a usage\n"
            "error."),
        run};
}

} // namespace keywell::cli
