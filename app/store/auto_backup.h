#pragma once

#include "engine/otp_account.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <optional>

namespace keywell {

class Vault;
class SecureBox;
class Preferences;

// Why an automatic backup was not made; the screens word it.
enum class AutoBackupFailure {
    FolderUnwritable, // the folder is gone, full or cannot be written
    NotReadBack,      // the file did not open back into every account; it was removed
    PasswordMissing,  // the secure store no longer gives the backup password
    NotMade,          // encrypting failed, or the secure store could not be used
};

// Backups that make themselves: while on, every change to the accounts (gathered for a few
// seconds) writes a checked backup into the folder the user chose, locked with the password kept
// in the secure box, and thins the older ones. While off, it tells the codes screen when to remind
// the user that no backup holds their latest changes. Off by default.
class AutoBackup : public QObject {
    Q_OBJECT

public:
    static inline const QString folderKey = QStringLiteral("backup.auto.folder");
    static inline const QString passwordKey = QStringLiteral("backup.auto.password");
    // Milliseconds since the epoch: the latest change to the accounts, the newest backup that
    // holds every change up to its time (made by hand or automatically), the latest reminder.
    static inline const QString changedKey = QStringLiteral("backup.changed");
    static inline const QString backedUpKey = QStringLiteral("backup.last");
    static inline const QString remindedKey = QStringLiteral("backup.reminded");
    static constexpr int gatherMs = 3000;
    static constexpr qint64 remindEveryMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr int remindFromAccounts = 3;

    AutoBackup(Vault& vault, SecureBox& box, Preferences& preferences, QObject* parent = nullptr);

    bool enabled() const;
    QString folder() const;
    // Why the latest automatic backup failed; none once one has succeeded (or while off).
    const std::optional<AutoBackupFailure>& failure() const { return _failure; }
    bool running() const { return _running; }

    // Turns automatic backups on and makes the first one at once; its failure, if any (then
    // nothing is turned on).
    QCoro::Task<std::optional<AutoBackupFailure>> enable(QString folder, QString password);
    QCoro::Task<void> disable();
    // One backup now, whatever the gathering delay; its failure, if any.
    QCoro::Task<std::optional<AutoBackupFailure>> backUpNow();
    // A backup saved by hand holds every change made so far.
    void noteBackupMade();

    // Automatic backups off, at least three accounts, changes that no backup holds, and no
    // reminder in the last month.
    bool reminderDue() const;
    void reminderShown();

    void setGatherDelay(int ms) { _gather.setInterval(ms); }

signals:
    // failure(), running(), enabled() or reminderDue() may have changed.
    void stateChanged();

private:
    void _accountsChanged();
    QCoro::Task<void> _gathered();
    QCoro::Task<std::optional<AutoBackupFailure>> _write(QString folder, QString password,
                                                         QList<OtpAccount> accounts);
    void _setFailure(std::optional<AutoBackupFailure> failure);
    qint64 _stamp(const QString& key) const;

    Vault& _vault;
    SecureBox& _box;
    Preferences& _preferences;
    QTimer _gather;
    std::optional<AutoBackupFailure> _failure;
    bool _running = false;
    // A change came while a backup was being written: one more follows it.
    bool _again = false;
    // The accounts the latest backup holds, so a change that leaves them as they were (a load,
    // a failed write returning to storage) writes nothing.
    std::optional<QList<OtpAccount>> _backedUp;
};

} // namespace keywell
