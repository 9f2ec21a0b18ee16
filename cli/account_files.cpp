/*
 * Shared steps for the commands that read account files and backups. readInputFile opens the named
 * file and reads it through Backup::readFile's bound, printing why when it cannot. openBackup
 * awaits Backup::restoreFile and turns any exception into failure text instead of letting it
 * escape. printAccount writes one account's stored JSON as a line.
 */
#include "account_files.h"

#include "output.h"
#include "store/backup.h"

#include <QFile>
#include <exception>
#include <nlohmann/json.hpp>

namespace keywell::cli {

std::optional<QByteArray> readInputFile(const QString& command, const QString& path,
                                        const QString& tooLarge) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        printError(QStringLiteral("keywell-cli %1: cannot read '%2': %3")
                       .arg(command, path, file.errorString()));
        return std::nullopt;
    }
    // None here means the file exceeded the bound, so the caller's tooLarge text is printed.
    std::optional<QByteArray> bytes = Backup::readFile(file);
    if (!bytes)
        printError(tooLarge);
    return bytes;
}

QCoro::Task<OpenedBackup> openBackup(QByteArray bytes, QString password) {
    OpenedBackup opened;
    try {
        auto opening = Backup::restoreFile(std::move(bytes), password);
        opened.accounts = co_await opening;
    } catch (const BackupError& error) {
        opened.failure = error.message();
    } catch (const std::exception&) {
        // Malformed content past the envelope is reported the way the app reports it.
        opened.failure = BackupError::notABackup;
    }
    co_return opened;
}

void printAccount(const OtpAccount& account) {
    printLine(QString::fromStdString(account.toJson().dump()));
}

} // namespace keywell::cli
