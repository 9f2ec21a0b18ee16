// keywell-cli backup-open / backup-create: the password-encrypted backup file without the app.
#include "backup_commands.h"

#include "account_files.h"
#include "output.h"
#include "password_input.h"
#include "platform/durable_file.h"
#include "store/backup.h"
#include "store/backup_check.h"

#include "json/bounded_json.h"
#include <QCoroTask>
#include <QFile>
#include <nlohmann/json.hpp>
#include <unistd.h>

namespace keywell::cli {

namespace {

// These names are the registered command names and also the prefix of every error message.
const QString kOpen = QStringLiteral("backup-open");
const QString kCreate = QStringLiteral("backup-create");

// Both return an exit code and never throw, so waitFor always comes back.
QCoro::Task<int> printBackup(QByteArray bytes, QString password) {
    // A non-empty failure means nothing goes to standard output; on success each account is
    // printed on its own line.
    auto opening = openBackup(std::move(bytes), std::move(password));
    const OpenedBackup opened = co_await opening;
    if (!opened.failure.isEmpty()) {
        printError(opened.failure);
        co_return kExitFailure;
    }
    for (const OtpAccount& account : opened.accounts)
        printAccount(account);
    co_return kExitOk;
}

// Seals, writes and verifies, in that order. A failure at any of the three steps prints a message
// and returns kExitFailure, leaving no new backup behind.
QCoro::Task<int> createBackup(QList<OtpAccount> accounts, QString password, QString path) {
    QString text;
    QString failure;
    try {
        auto sealing = Backup::exportBackup(accounts, password);
        text = co_await sealing;
    } catch (const BackupError& error) {
        // BackupError text is printed as it is; any other exception gets the command prefix.
        failure = error.message();
    } catch (const std::exception& error) {
        failure =
            QStringLiteral("keywell-cli %1: %2").arg(kCreate, QString::fromUtf8(error.what()));
    }
    if (!failure.isEmpty()) {
        printError(failure);
        co_return kExitFailure;
    }
    // Written whole or not at all: an existing file is replaced only by a complete backup.
    const DurableWrite written = replaceFileDurably(path, text.toUtf8());
    if (!written) {
        printError(QStringLiteral("keywell-cli %1: cannot write '%2': %3")
                       .arg(kCreate, path, written.message()));
        co_return kExitFailure;
    }
    // Read back and opened as a restore would: a file that will not give back every account is
    // removed rather than left looking like a backup.
    auto checking = checkBackupFile(path, password, accounts);
    const BackupCheck check = co_await checking;
    // Any outcome other than Matches, including a file that cannot be read back, removes the
    // written file.
    if (check != BackupCheck::Matches) {
        QFile::remove(path);
        printError(QStringLiteral("keywell-cli %1: '%2' did not read back as written; removed")
                       .arg(kCreate, path));
        co_return kExitFailure;
    }
    co_return kExitOk;
}

// Every word that does not start with '-' is a path. After "--", even words like "-x.oab" count as
// paths. A lone "-" is rejected as an unknown option.
int runOpen(const QStringList& arguments) {
    QStringList paths;
    bool optionsEnded = false;
    for (const QString& argument : arguments) {
        if (optionsEnded || !argument.startsWith(u'-'))
            paths.append(argument);
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else
            return usageError(kOpen,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
    }
    if (paths.size() != 1)
        return usageError(kOpen, QStringLiteral("give exactly one backup file"));
    // A file too large to be a backup is refused before the password is asked for.
    auto bytes = readInputFile(kOpen, paths.first(), BackupError::notABackup);
    if (!bytes)
        return kExitFailure;
    // The file is read before the password, so a missing or oversized file is reported without any
    // prompt.
    const auto password = readPassword(QStringLiteral("Backup password: "));
    if (!password) {
        printError(QStringLiteral("keywell-cli %1: no password given").arg(kOpen));
        return kExitFailure;
    }
    // waitFor runs the event loop until printBackup returns its exit code.
    return QCoro::waitFor(printBackup(std::move(*bytes), *password));
}

// The output name may be given as "-o FILE", "--output FILE" or "--output=FILE", and the last one
// given wins.
int runCreate(const QStringList& arguments) {
    QStringList paths;
    QString output;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (optionsEnded || !argument.startsWith(u'-')) {
            paths.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("-o") || argument == QLatin1String("--output")) {
            if (i + 1 >= arguments.size())
                return usageError(kCreate, QStringLiteral("'%1' needs a file name").arg(argument));
            output = arguments[++i];
        } else if (argument.startsWith(QLatin1String("--output="))) {
            // Nine characters strip "--output=". A bare "--output=" leaves the name empty, which
            // the check below rejects.
            output = argument.mid(9);
        } else {
            return usageError(kCreate,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
        }
    }
    if (paths.size() != 1)
        return usageError(kCreate, QStringLiteral("give exactly one accounts file"));
    if (output.isEmpty())
        return usageError(kCreate, QStringLiteral("no output file given (-o FILE)"));

    const auto bytes =
        readInputFile(kCreate, paths.first(),
                      QStringLiteral("keywell-cli %1: '%2' is too large for an accounts file")
                          .arg(kCreate, paths.first()));
    if (!bytes)
        return kExitFailure;
    QList<OtpAccount> accounts;
    // Each line is trimmed, so CRLF endings and blank lines are accepted. i still counts blank
    // lines, so the reported number matches the line in the file. A file with no non-blank lines
    // gives an empty account list, which is still sealed.
    const QList<QByteArray> lines = bytes->split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty())
            continue;
        // Named by number only: the line holds a secret.
        const auto fail = [&] {
            printError(QStringLiteral("keywell-cli %1: line %2 of '%3' is not an account object")
                           .arg(kCreate)
                           .arg(i + 1)
                           .arg(paths.first()));
            return kExitFailure;
        };
        // Each line is parsed under its own bounds: depth 128, 1 MiB and 100 000 values.
        const auto object = parseBoundedOrderedJson(
            std::string_view(line.constData(), static_cast<std::size_t>(line.size())),
            {.maxDepth = 128, .maxBytes = 1024 * 1024, .maxValues = 100'000});
        if (!object || !object->is_object())
            return fail();
        try {
            // Any exception from fromJson gives the same numbered message as a parse failure.
            accounts.append(OtpAccount::fromJson(*object));
        } catch (const std::exception&) {
            return fail();
        }
    }

    const auto password = readPassword(QStringLiteral("Backup password: "));
    if (!password) {
        printError(QStringLiteral("keywell-cli %1: no password given").arg(kCreate));
        return kExitFailure;
    }
    // The password is asked for again only on a terminal and only when it has at least 8
    // characters. A shorter one, or one read from a pipe, goes straight to createBackup.
    if (isatty(STDIN_FILENO) && password->size() >= 8) {
        const auto again = readPassword(QStringLiteral("Repeat the password: "));
        // The two optionals are compared, so a second read that returns nothing also counts as a
        // mismatch.
        if (again != password) {
            printError(QStringLiteral("keywell-cli %1: the passwords differ").arg(kCreate));
            return kExitFailure;
        }
    }
    return QCoro::waitFor(createBackup(accounts, *password, output));
}

} // namespace

// Each Command bundles the name, a one-line summary, the help text and the handler that parses the
// remaining arguments.
Command backupOpenCommand() {
    return Command{
        kOpen, QStringLiteral("print the accounts of a password-encrypted backup file"),
        QStringLiteral(
            "Usage: keywell-cli backup-open FILE\n"
            "\n"
            "Opens a TAVERO Authenticator backup file (.oab) and prints every account it holds\n"
            "as one compact JSON object per line, in the stored form (as 'parse' prints them).\n"
            "The password is typed without echo on a terminal; otherwise the first line of\n"
            "standard input is the password. The output contains the secrets.\n"
            "\n"
            "Options:\n"
            "  --help  show this help\n"
            "\n"
            "Exit status: 0 when the file opened; 1 when it did not (the reason on standard\n"
            "error, e.g. \"Wrong password, or the file has been changed.\"); 2 on a usage error."),
        runOpen};
}

Command backupCreateCommand() {
    return Command{
        kCreate, QStringLiteral("write accounts into a password-encrypted backup file"),
        QStringLiteral(
            "Usage: keywell-cli backup-create ACCOUNTS_FILE -o FILE\n"
            "\n"
            "Reads accounts from ACCOUNTS_FILE, one JSON object per line (as 'parse' and\n"
            "'backup-open' print them), and writes a backup file that the app can restore.\n"
            "The password (at least 8 characters) is typed twice without echo on a terminal;\n"
            "otherwise the first line of standard input is the password. FILE is replaced\n"
            "only once the new backup is complete.\n"
            "\n"
            "Options:\n"
            "  -o, --output FILE  the backup file to write\n"
            "  --help             show this help\n"
            "\n"
            "Exit status: 0 when the file was written; 1 on a bad accounts line, a short\n"
            "password or a write failure; 2 on a usage error."),
        runCreate};
}

} // namespace keywell::cli
