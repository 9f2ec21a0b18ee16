// keywell-cli backup-open / backup-create: the password-encrypted backup file without the app.
#include "backup_commands.h"

#include "output.h"
#include "platform/durable_file.h"
#include "store/backup.h"
#include "store/backup_check.h"

#include "json/bounded_json.h"
#include <QCoroTask>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace keywell::cli {

namespace {

const QString kOpen = QStringLiteral("backup-open");
const QString kCreate = QStringLiteral("backup-create");

// The terminal settings to put back if the user interrupts while echo is off.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int signal) {
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<QString> readLine() {
    std::string line;
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

// The whole file, or none (with the error printed) when it cannot be read or is larger than
// Backup::maxFileBytes; nothing past that bound is read, so a device or a pipe that never ends
// is no trouble either.
std::optional<QByteArray> readFile(const QString& command, const QString& path,
                                   const QString& tooLarge) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("keywell-cli %1: cannot read '%2': %3")
                       .arg(command, path, file.errorString()));
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = Backup::readFile(file);
    if (!bytes)
        printError(tooLarge);
    return bytes;
}

// Both return an exit code and never throw, so waitFor always comes back.
QCoro::Task<int> openBackup(QByteArray bytes, QString password) {
    QList<OtpAccount> accounts;
    QString failure;
    try {
        auto opening = Backup::restoreFile(std::move(bytes), password);
        accounts = co_await opening;
    } catch (const BackupError& error) {
        failure = error.message();
    } catch (const std::exception&) {
        // Malformed content past the envelope is reported the way the app reports it.
        failure = BackupError::notABackup;
    }
    if (!failure.isEmpty()) {
        printError(failure);
        co_return kExitFailure;
    }
    for (const OtpAccount& account : accounts)
        printLine(QString::fromStdString(account.toJson().dump()));
    co_return kExitOk;
}

QCoro::Task<int> createBackup(QList<OtpAccount> accounts, QString password, QString path) {
    QString text;
    QString failure;
    try {
        auto sealing = Backup::exportBackup(accounts, password);
        text = co_await sealing;
    } catch (const BackupError& error) {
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
    if (check != BackupCheck::Matches) {
        QFile::remove(path);
        printError(QStringLiteral("keywell-cli %1: '%2' did not read back as written; removed")
                       .arg(kCreate, path));
        co_return kExitFailure;
    }
    co_return kExitOk;
}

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
    auto bytes = readFile(kOpen, paths.first(), BackupError::notABackup);
    if (!bytes)
        return kExitFailure;
    const auto password = readPassword(QStringLiteral("Backup password: "));
    if (!password) {
        printError(QStringLiteral("keywell-cli %1: no password given").arg(kOpen));
        return kExitFailure;
    }
    return QCoro::waitFor(openBackup(std::move(*bytes), *password));
}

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
        readFile(kCreate, paths.first(),
                 QStringLiteral("keywell-cli %1: '%2' is too large for an accounts file")
                     .arg(kCreate, paths.first()));
    if (!bytes)
        return kExitFailure;
    QList<OtpAccount> accounts;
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
        const auto object = parseBoundedOrderedJson(
            std::string_view(line.constData(), static_cast<std::size_t>(line.size())),
            {.maxDepth = 128, .maxBytes = 1024 * 1024, .maxValues = 100'000});
        if (!object || !object->is_object())
            return fail();
        try {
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
    if (isatty(STDIN_FILENO) && password->size() >= 8) {
        const auto again = readPassword(QStringLiteral("Repeat the password: "));
        if (again != password) {
            printError(QStringLiteral("keywell-cli %1: the passwords differ").arg(kCreate));
            return kExitFailure;
        }
    }
    return QCoro::waitFor(createBackup(accounts, *password, output));
}

} // namespace

std::optional<QString> readPassword(const QString& prompt) {
    if (!isatty(STDIN_FILENO))
        return readLine();
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios quiet;
    const bool canHide = tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (canHide) {
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        quiet.c_lflag |= ECHONL;
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = readLine();
    if (canHide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    return line;
}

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
