#pragma once

// What the commands that read and print accounts share: a bounded read of the file named on
// the command line, opening a backup, and one account printed in its stored form.

#include "engine/otp_account.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <optional>

namespace keywell::cli {

// The whole file, or none (with the error printed, `tooLarge` when it is larger than
// Backup::maxFileBytes); nothing past that bound is read, so a device or a pipe that never ends
// is no trouble either.
std::optional<QByteArray> readInputFile(const QString& command, const QString& path,
                                        const QString& tooLarge);

// A backup's accounts, or the reason it could not be opened (the text the app shows). Never
// throws, so QCoro::waitFor always comes back.
struct OpenedBackup {
    QList<OtpAccount> accounts;
    QString failure;
};
QCoro::Task<OpenedBackup> openBackup(QByteArray bytes, QString password);

// One compact JSON object on a line of standard output, as `parse` prints it. It holds the
// secret.
void printAccount(const OtpAccount& account);

} // namespace keywell::cli
