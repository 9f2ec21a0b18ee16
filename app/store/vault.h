#pragma once

#include "engine/otp_account.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>
#include <utility>

namespace keywell {

class SecureBox;

// What the last load found under "vault.v1".
enum class VaultLoadState {
    Loaded,           // absent or read in full
    Unreadable,       // not a readable account list; kept aside under unreadableKey()
    StoreUnavailable, // the secure store failed to give the value; saves are refused meanwhile
    RestoredPrevious, // damaged; its last good copy (the list before the latest write) took its
                      // place
};

// The user's accounts in display order, kept in memory for the screens and written whole to the
// secure box under "vault.v1" after every change. Each changing operation changes the list at
// once, then writes, then emits changed(). A failed write throws the store's error to the caller
// after the list has returned to what storage holds (emitting changed() for that return), so
// nothing unsaved stays on screen.
class Vault : public QObject {
    Q_OBJECT

public:
    static inline const QString storageKey = QStringLiteral("vault.v1");
    // Prefix of the key under which an unreadable stored list is kept.
    static inline const QString unreadablePrefix = QStringLiteral("vault.v1.unreadable.");

    // Takes the shared SecureBox::instance().
    explicit Vault(QObject* parent = nullptr);

    const QList<OtpAccount>& accounts() const { return _accounts; }
    // True while a load runs: the list is not read yet, so empty does not mean "no accounts".
    // Changes asked for meanwhile wait for the load to finish.
    bool isLoading() const { return _loading; }
    // Announces a load that starts a little later: from now until it has finished the list
    // counts as not read, and changes wait for it.
    void announceLoad() { _loading = true; }
    VaultLoadState loadState() const { return _loadState; }
    // Where the unreadable list now lives (Unreadable only), and why it could not be read.
    const QString& unreadableKey() const { return _unreadableKey; }
    const QString& loadError() const { return _loadError; }
    // How many accounts the last good copy held (RestoredPrevious only).
    int restoredCount() const { return _restoredCount; }

    // Replaces the list with the stored one. Never throws for unreadable content or a failing
    // store: it reports that through loadState(), and the unreadable value is never overwritten.
    QCoro::Task<void> load();
    // False when an account with the same fingerprint is already there.
    QCoro::Task<bool> add(OtpAccount account);
    // (added, already present); one write for the whole list, none when nothing was added.
    QCoro::Task<std::pair<int, int>> addAll(QList<OtpAccount> accounts);
    bool contains(const OtpAccount& account) const;
    // Puts a removed account back as it was (same id, counter and all) at `position` in the
    // list (held to the list's ends); false, changing nothing, when the same account is there
    // again by then (added anew).
    QCoro::Task<bool> putBack(OtpAccount account, int position);
    // Accounts are found by id: the caller's copy stands for the stored record.
    QCoro::Task<void> remove(OtpAccount account);
    QCoro::Task<void> rename(OtpAccount account, QString issuer, QString label);
    QCoro::Task<void> move(OtpAccount account, int delta);
    QCoro::Task<void> nextCounter(OtpAccount account);
    QCoro::Task<void> wipe();

    // The stored form: compact JSON array of the accounts' objects.
    static QString encode(const QList<OtpAccount>& accounts);
    // Throws on text that is not a JSON array or on an unreadable account object.
    static QList<OtpAccount> decode(const QString& text);

signals:
    void changed();
    void loadFinished();

private:
    QCoro::Task<void> _load();
    QCoro::Task<void> _untilLoaded();
    QCoro::Task<void> _save();
    QCoro::Task<void> _keepAside(QString value);
    // Puts the last good copy in place of a damaged list; false when there is none that reads.
    QCoro::Task<bool> _restorePrevious();
    // The list in memory is what storage holds (after a load or a wipe).
    void _takeAsStored();
    OtpAccount* _find(const QString& id);

    SecureBox& _box;
    QList<OtpAccount> _accounts;
    VaultLoadState _loadState = VaultLoadState::Loaded;
    bool _loading = false;
    QString _unreadableKey;
    QString _loadError;
    int _restoredCount = 0;
    // Set while the stored value may not be overwritten: the reason every save is refused.
    std::optional<QString> _saveRefusal;
    // What storage holds as far as this vault knows, from the latest write that succeeded
    // (`_storedAt` counts saves in the order they were issued).
    QList<OtpAccount> _stored;
    quint64 _storedAt = 0;
    quint64 _savesIssued = 0;
    int _savesInFlight = 0;
    // A write failed since the list last matched storage.
    bool _unsavedInMemory = false;
};

} // namespace keywell
