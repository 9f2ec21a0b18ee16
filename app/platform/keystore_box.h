#pragma once

#include "platform/credential_store.h"
#include "platform/secure_box.h"

#include <QByteArray>
#include <QObject>
#include <chrono>
#include <memory>
#include <utility>

namespace keywell {

// Where the master key of a KeystoreBox is kept.
enum class MasterKeyStore {
    CredentialStore, // the operating system's credential store
    KeyFile,         // a file in the data folder that only the user can read
};

// How long a KeystoreBox waits for the credential store.
struct KeystoreBoxTimeouts {
    // Any answer of a store that exists: at login it may be slow to start, or ask the user to
    // unlock it first.
    std::chrono::milliseconds store{120000};
};

// The secure box on disk: one file per key in a folder, each sealed with AES-256-GCM under a
// random 256-bit master key, with the key's name as associated data (so a file renamed to
// another key's name does not open).
//
// Files: "<hex of the key's UTF-8>.box" per entry (the name never comes from the key's text
// itself, so no key can point outside the folder); "master.key" when the master key is kept in
// a file; "master.keychain" (the name of the credential store entry, no secret) when it is kept
// in the credential store. Every write replaces the entry's file all at once through the durable
// writer, so a crash or a full disk leaves either the old value or the new one, and a write that
// fails throws. Temporary files that a killed write left behind are removed by the first
// operation of a run, before anything is read.
//
// The master key is obtained once per run, on the first read or write. It goes to the credential
// store, and to a key file only on a system that has no credential store at all. A store that
// does not answer in time, or is not there, fails the operation (SecureBoxError of kind
// StoreUnavailable) and is asked again by the next one, so a slow or locked store never leads to a
// second key or to a key file. A key that is gone (the store has no such entry, the key file was
// deleted) is never replaced while values sealed under it are in the folder (kind KeyMissing):
// only setAsideUnopenable, which moves them aside, lets a new key be made. A key file made
// while there was no store is moved into the store (and the file removed) by the first run in
// which the store answers.
//
// A value whose file does not open (damaged, or sealed under another master key) is reported by
// read as SecureBoxError of kind Unopenable: it is never taken for an absent key, and the box
// never deletes or replaces it except by an explicit write, remove or removeAll of that key, or
// by setAsideUnopenable, which moves such files into a dated folder.
class KeystoreBox final : public QObject, public SecureBox {
    Q_OBJECT
public:
    using Timeouts = KeystoreBoxTimeouts;

    // Without a credential store the master key is kept in a key file.
    explicit KeystoreBox(QString folder, std::unique_ptr<CredentialStore> credentials = nullptr,
                         Timeouts timeouts = {});
    ~KeystoreBox() override;

    // The box of this user: the data folder, with the system's credential store unless the
    // environment variable KEYWELL_MASTER_KEY is "file" (tests, headless machines).
    static std::unique_ptr<KeystoreBox> forUser();
    // The shared box when it is a KeystoreBox (it is, unless replaced), else nullptr.
    static KeystoreBox* shared();

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;
    // Removes every entry (and any temporary file a crash left behind); the master key stays.
    QCoro::Task<void> removeAll() override;

    // Each write keeps the value it replaces as the entry's last good copy
    // ("<entry>.box.previous").
    QCoro::Task<std::optional<QString>> readPrevious(QString key) override;
    QCoro::Task<void> restorePrevious(QString key) override;
    // The keys whose value does not open while their last good copy does.
    QCoro::Task<QStringList> keysWithLastGoodCopy();

    // Moves every entry (and last good copy) that does not open under the master key into a new
    // folder "unreadable-<UTC yyyyMMdd-HHmmss>" inside the data folder, and gives that folder's
    // path (empty when every entry opened). Nothing is deleted; the entries that open stay. With
    // the master key missing every entry goes, and the next operation makes a new key.
    QCoro::Task<QString> setAsideUnopenable();

    // Where the master key is kept; obtains it first if no operation has yet.
    QCoro::Task<MasterKeyStore> masterKeyStore();
    // The same, known only after the master key has been obtained.
    std::optional<MasterKeyStore> masterKeyStoreInUse() const { return _store; }
    QString folder() const { return _folder; }
    // A key file is being moved into the credential store.
    bool movingKeyFile() const { return _moving; }

Q_SIGNALS:
    // Internal: the master key was obtained or failed to be, for operations that waited for it.
    void masterKeySettled();
    // The box is waiting for the credential store's answer (true), or no longer (false).
    void askingCredentialStore(bool asking);
    // The key file was moved into the credential store, or the move gave up for this run.
    void keyFileMoveEnded();

private:
    QCoro::Task<void> _inOrder();
    QCoro::Task<QByteArray> _masterKey();
    QCoro::Task<std::pair<QByteArray, MasterKeyStore>> _obtainMasterKey();
    // Reads the key file, making it first if there is none.
    QByteArray _keyFile(const QString& path) const;
    // Copies the key file's key into the credential store, then removes the file.
    QCoro::Task<void> _moveKeyFileIntoStore(QByteArray key);
    QCoro::Task<CredentialStore::Answer> _askStore(bool write, QString name, QByteArray secret);
    QString _entryPath(const QString& key) const;
    // A new dated folder for values set aside.
    QString _newAsideFolder() const;
    // Whether the folder holds values sealed under some master key.
    bool _holdsSealedValues() const;
    static bool _opens(const QByteArray& master, const QString& path, const QString& hexName);
    void _removeUnfinishedWrites();
    // The value of an entry file, or none when it does not open under the master key.
    static std::optional<QByteArray> _open(const QByteArray& master, const QByteArray& sealed,
                                           const QByteArray& keyName);

    QString _folder;
    std::unique_ptr<CredentialStore> _credentials;
    Timeouts _timeouts;
    QByteArray _key;
    std::optional<MasterKeyStore> _store;
    bool _obtaining = false;
    bool _moving = false;
    // The key came from a key file while a credential store exists: move it there.
    bool _keyFileWantsMove = false;
    int _waiting = 0;
    bool _unfinishedWritesRemoved = false;
};

} // namespace keywell
