#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;

namespace keywell {

struct LockSettingsChange;

// The settings tab: the lock settings, the PIN change, the encrypted backup and its restore, the
// app language, the clock check, where the secure store's master key is kept, and the privacy
// note. It shows the state of the lock and of the approvals' clock offset and follows their
// changes.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(Services services, QWidget* parent = nullptr);

    // "olva-authenticator-YYYYMMDD.oab" for a local date.
    static QString backupFileName(const QDate& date);

    QCoro::Task<void> exportBackup();
    QCoro::Task<void> restoreBackup();

private:
    QWidget* _head(const QString& text);
    void _sync();
    void _syncClock();
    QCoro::Task<void> _checkBiometricRow();
    QCoro::Task<void> _changePin();
    QCoro::Task<void> _setBiometric(bool on);
    QCoro::Task<void> _setErase(bool on);
    QCoro::Task<void> _setAutoBackup(bool on);
    QCoro::Task<void> _save(LockSettingsChange change);
    void _snack(const QString& text);
    // A preference that could not be stored: says so, and the controls show what is stored.
    void _notSaved();
    static QCoro::Task<void> _chooseLanguage(QString code, QPointer<SettingsScreen> screen);

    Services _services;
    QWidget* _biometricRow;
    QCheckBox* _biometric;
    QComboBox* _autoLock;
    QComboBox* _idleLock;
    QCheckBox* _tray;
    QCheckBox* _hide;
    QCheckBox* _erase;
    QComboBox* _language;
    QLabel* _clock;
    QLabel* _keyStore;
    QCheckBox* _autoBackup;
    QLabel* _autoBackupWhere;
};

} // namespace keywell
