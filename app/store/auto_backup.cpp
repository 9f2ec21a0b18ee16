/*
 * Writes a password-sealed backup of the vault's accounts to a chosen folder shortly after they
 * change, and tracks whether one is owed. Two preference stamps, the time of the last change and
 * of the last good backup, decide on load and for the reminder whether a backup is outstanding;
 * _backedUp holds the account list last backed up, so edits that return to it count as no change.
 * Each change restarts a single-shot gather timer whose timeout runs backUpNow; one write runs at
 * a time, and a change during it queues one more. Every write is read back and checked before
 * older files are thinned.
 */
#include "store/auto_backup.h"

#include "engine/clock.h"
#include "platform/durable_file.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "store/backup.h"
#include "store/backup_check.h"
#include "store/backup_schedule.h"
#include "store/vault.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <exception>

namespace keywell {

namespace {

qint64 now() {
    return Clock::current().nowMillis();
}

} // namespace

AutoBackup::AutoBackup(Vault& vault, SecureBox& box, Preferences& preferences, QObject* parent)
    : QObject(parent), _vault(vault), _box(box), _preferences(preferences) {
    _gather.setSingleShot(true);
    _gather.setInterval(gatherMs);
    // The returned task is not awaited; the backup goes on by itself.
    connect(&_gather, &QTimer::timeout, this, [this] { auto running = _gathered(); });
    connect(&_vault, &Vault::changed, this, &AutoBackup::_accountsChanged);
    connect(&_vault, &Vault::loadFinished, this, [this] {
        // Only a vault that finished loading fully is compared with the stamps.
        if (_vault.loadState() != VaultLoadState::Loaded)
            return;
        // What was stored is what the latest backup holds unless a change came after it (the
        // app ended within the gathering delay, or the backup failed): then one is owed.
        if (_stamp(changedKey) <= _stamp(backedUpKey))
            _backedUp = _vault.accounts();
        else if (enabled())
            _gather.start();
        emit stateChanged();
    });
}

bool AutoBackup::enabled() const {
    return !folder().isEmpty();
}

QString AutoBackup::folder() const {
    return _preferences.text(folderKey).value_or(QString());
}

qint64 AutoBackup::_stamp(const QString& key) const {
    // A missing stamp counts as 0, so with neither stamp stored no backup is owed (0 <= 0).
    return _preferences.integer(key).value_or(0);
}

void AutoBackup::_accountsChanged() {
    // Changes seen while the vault loads, or that leave the accounts as last backed up, stamp
    // nothing.
    if (_vault.isLoading() || (_backedUp && *_backedUp == _vault.accounts()))
        return;
    // Stamped even when backups are off, since reminderDue compares this stamp with the last
    // backup's.
    _preferences.setInteger(changedKey, now());
    if (enabled())
        _gather.start();
    emit stateChanged();
}

QCoro::Task<void> AutoBackup::_gathered() {
    // Backups may have been turned off while the timer ran.
    if (!enabled())
        co_return;
    auto backingUp = backUpNow();
    co_await backingUp;
}

QCoro::Task<std::optional<AutoBackupFailure>> AutoBackup::backUpNow() {
    QPointer<AutoBackup> self(this);
    if (_running) {
        // One write at a time; the change waits for the one under way and follows it.
        _again = true;
        co_return std::nullopt;
    }
    const QString target = folder();
    // An empty folder means backups are off: nothing is done and no failure is reported.
    if (target.isEmpty())
        co_return std::nullopt;
    _running = true;
    emit stateChanged();

    std::optional<QString> password;
    std::optional<AutoBackupFailure> failure;
    // A read that throws is NotMade; a read that finds no password is PasswordMissing.
    try {
        auto reading = _box.read(passwordKey);
        password = co_await reading;
    } catch (const std::exception&) {
        failure = AutoBackupFailure::NotMade;
    }
    if (!self)
        co_return failure;
    // The accounts are taken once; exactly these are written, checked and recorded as backed up,
    // even if the vault changes during the write.
    const QList<OtpAccount> accounts = _vault.accounts();
    if (!failure && !password)
        failure = AutoBackupFailure::PasswordMissing;
    if (!failure) {
        auto writing = _write(target, *password, accounts);
        failure = co_await writing;
        if (!self)
            co_return failure;
    }
    _running = false;
    if (!failure) {
        _backedUp = accounts;
        _preferences.setInteger(backedUpKey, now());
    }
    _setFailure(failure);
    // A change that arrived during the write restarts the gather delay instead of running at once.
    if (_again) {
        _again = false;
        _gather.start();
    }
    co_return failure;
}

// Seals, writes under a time-based name, reads the file back and compares it, then thins older
// files; a file that fails the check is deleted so no unreadable backup is left.
QCoro::Task<std::optional<AutoBackupFailure>> AutoBackup::_write(QString target, QString password,
                                                                 QList<OtpAccount> accounts) {
    QString text;
    try {
        auto sealing = Backup::exportBackup(accounts, password);
        text = co_await sealing;
    } catch (const std::exception&) {
        co_return AutoBackupFailure::NotMade;
    }
    const QDir dir(target);
    // The name uses UTC time, so it does not depend on the device's time zone.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(now(), Qt::UTC);
    const QString path = dir.filePath(automaticBackupName(when));
    if (!dir.exists() || !replaceFileDurably(path, text.toUtf8()))
        co_return AutoBackupFailure::FolderUnwritable;
    auto checking = checkBackupFile(path, password, accounts);
    const BackupCheck check = co_await checking;
    if (check != BackupCheck::Matches) {
        QFile::remove(path);
        co_return AutoBackupFailure::NotReadBack;
    }
    // Thinned only once a new good backup is there; only files of our own naming are touched.
    for (const QString& name : backupsToThin(dir.entryList(QDir::Files), when))
        QFile::remove(dir.filePath(name));
    co_return std::nullopt;
}

// The first backup is written before anything is stored, so a folder or password that does not
// work turns nothing on; the password goes in before the folder, because the folder's presence is
// what enabled() tests.
QCoro::Task<std::optional<AutoBackupFailure>> AutoBackup::enable(QString target, QString password) {
    QPointer<AutoBackup> self(this);
    const QList<OtpAccount> accounts = _vault.accounts();
    auto writing = _write(target, password, accounts);
    const std::optional<AutoBackupFailure> failure = co_await writing;
    if (!self || failure)
        co_return failure;
    try {
        auto storing = _box.write(passwordKey, password);
        co_await storing;
    } catch (const std::exception&) {
        co_return AutoBackupFailure::NotMade;
    }
    if (!self)
        co_return std::nullopt;
    // Not on while the choice is not stored: the next start would find backups off.
    if (!_preferences.setText(folderKey, target))
        co_return AutoBackupFailure::NotMade;
    _backedUp = accounts;
    _preferences.setInteger(backedUpKey, now());
    _setFailure(std::nullopt);
    emit stateChanged();
    co_return std::nullopt;
}

QCoro::Task<void> AutoBackup::disable() {
    QPointer<AutoBackup> self(this);
    _gather.stop();
    // The folder goes first, so enabled() is false at once even if removing the password fails.
    _preferences.remove(folderKey);
    try {
        auto removing = _box.remove(passwordKey);
        co_await removing;
    } catch (const std::exception&) {
        // The folder setting is gone, so the password is never used again; a later start
        // overwrites it when backups are turned on anew.
    }
    if (!self)
        co_return;
    _setFailure(std::nullopt);
    emit stateChanged();
}

// For a backup made by other means: the current accounts count as backed up, which also clears any
// backup owed for the reminder.
void AutoBackup::noteBackupMade() {
    _backedUp = _vault.accounts();
    _preferences.setInteger(backedUpKey, now());
    emit stateChanged();
}

// Due when backups are off, the vault has loaded with at least remindFromAccounts accounts, a
// change is newer than the last backup, and no reminder was shown within remindEveryMs.
bool AutoBackup::reminderDue() const {
    const std::optional<qint64> reminded = _preferences.integer(remindedKey);
    return !enabled() && !_vault.isLoading() && _vault.accounts().size() >= remindFromAccounts &&
           _stamp(changedKey) > _stamp(backedUpKey) &&
           (!reminded || now() - *reminded >= remindEveryMs);
}

void AutoBackup::reminderShown() {
    _preferences.setInteger(remindedKey, now());
    emit stateChanged();
}

void AutoBackup::_setFailure(std::optional<AutoBackupFailure> failure) {
    // Emits only when the failure actually changes.
    if (_failure == failure)
        return;
    _failure = failure;
    emit stateChanged();
}

} // namespace keywell
