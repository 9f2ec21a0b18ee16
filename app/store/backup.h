#pragma once

#include "engine/otp_account.h"
#include "store/backup_error.h"

#include <QByteArray>
#include <QCoroTask>
#include <QIODevice>
#include <QList>
#include <QString>

namespace keywell {

// The password-encrypted backup file: a JSON envelope carrying its own Argon2id parameters and
// the accounts sealed with AES-256-GCM. Holds no state and touches no store.
class Backup {
public:
    static inline const QString format = QStringLiteral("olva-authenticator-backup");
    static constexpr quint32 memoryKiB = 19456;
    static constexpr quint32 passes = 2;
    // Bounds on the parameters read from a file, so a crafted one cannot exhaust memory or time.
    static constexpr qint64 minMemoryKiB = 8;      // libargon2's floor for one lane
    static constexpr qint64 maxMemoryKiB = 262144; // 256 MiB
    static constexpr qint64 minPasses = 1;
    static constexpr qint64 maxPasses = 10;
    // Files larger than this are not backups and are refused unread: a backup of 200000
    // accounts takes about 55 MB.
    static constexpr qint64 maxFileBytes = 128 * 1024 * 1024;

    // The whole content of an open file, or none when it is larger than maxFileBytes: nothing
    // past the bound is read, also from a device or pipe that does not tell its size.
    static std::optional<QByteArray> readFile(QIODevice& file);

    // The file's text. Throws BackupError for a password under 8 characters.
    static QCoro::Task<QString> exportBackup(QList<OtpAccount> accounts, QString password);
    // The accounts in file order. Throws BackupError for a file that is not a backup or whose
    // tag does not verify, and another std::exception for otherwise malformed content.
    static QCoro::Task<QList<OtpAccount>> restore(QString text, QString password);
    // The same from the file's bytes as read: a file above maxFileBytes, or not UTF-8 JSON, is
    // not a backup. Reads without a UTF-16 copy, in a few times the file's size.
    static QCoro::Task<QList<OtpAccount>> restoreFile(QByteArray bytes, QString password);
    // The 32-byte key: Argon2id with one lane, off the calling thread.
    static QCoro::Task<QByteArray> deriveKey(QString password, QByteArray salt, quint32 memoryKiB,
                                             quint32 passes);
};

} // namespace keywell
