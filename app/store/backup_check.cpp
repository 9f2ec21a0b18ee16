/*
 * Reads a written backup back through the same bounded reader and restore path a restore uses,
 * then compares what it opens into with the accounts meant; any failure to read or open becomes
 * Unreadable.
 */
#include "store/backup_check.h"

#include "store/backup.h"

#include <QFile>
#include <exception>
#include <optional>

namespace keywell {

QCoro::Task<BackupCheck> checkBackupFile(QString path, QString password,
                                         QList<OtpAccount> expected) {
    std::optional<QByteArray> bytes;
    {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            bytes = Backup::readFile(file);
    }
    if (!bytes)
        co_return BackupCheck::Unreadable;
    QList<OtpAccount> restored;
    try {
        auto opening = Backup::restoreFile(std::move(*bytes), password);
        restored = co_await opening;
    } catch (const std::exception&) {
        co_return BackupCheck::Unreadable;
    }
    // Every field counts, in order: id, names, secret, parameters and the HOTP counter.
    co_return restored == expected ? BackupCheck::Matches : BackupCheck::Differs;
}

} // namespace keywell
