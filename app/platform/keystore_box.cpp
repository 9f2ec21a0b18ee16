#include "platform/keystore_box.h"

#include "crypto/aes_gcm.h"
#include "crypto/random.h"
#include "engine/clock.h"
#include "platform/app_paths.h"
#include "platform/durable_file.h"
#include "platform/keychain_credential_store.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>
#include <algorithm>

namespace keywell {

namespace {

constexpr int masterKeySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
// Longest key name in UTF-8 bytes: its hex form must fit a file name on every file system.
constexpr int longestKeyName = 120;

const QByteArray entryMagic = QByteArrayLiteral("KWB1");
const QString entrySuffix = QStringLiteral(".box");
// Beside each entry, the value it held before its latest write: its last good copy.
const QString previousSuffix = QStringLiteral(".previous");
const QString keyFileName = QStringLiteral("master.key");
const QString keychainMarkerName = QStringLiteral("master.keychain");
const QString credentialServiceName = QStringLiteral("TAVERO Authenticator");

SecureBoxError failure(const QString& message) {
    return SecureBoxError(message.toStdString());
}

SecureBoxError keyMissing() {
    return SecureBoxError(
        "The master key of the stored values is gone; no new key is made while they are there.",
        SecureBoxError::Kind::KeyMissing);
}

SecureBoxError storeUnavailable(const QString& error) {
    return SecureBoxError(
        QStringLiteral("The master key could not be read from the credential store: %1")
            .arg(error)
            .toStdString(),
        SecureBoxError::Kind::StoreUnavailable);
}

// Entries and their last good copies, with the key's name in hex as the first capture.
const QRegularExpression& sealedFileName() {
    static const QRegularExpression pattern(QStringLiteral("^([0-9a-f]+)\\.box(\\.previous)?$"));
    return pattern;
}

SecureBoxError unopenable(const QString& key) {
    return SecureBoxError(
        QStringLiteral("The stored value of \"%1\" cannot be opened.").arg(key).toStdString(),
        SecureBoxError::Kind::Unopenable);
}

bool isEntryFileName(const QString& name) {
    // Entries and the temporary files of interrupted writes ("<entry>.box.XXXXXX").
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]+\\.box(\\..+)?$"));
    return pattern.match(name).hasMatch();
}

bool isCredentialName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^master\\.[0-9a-f]{32}$"));
    return pattern.match(name).hasMatch();
}

} // namespace

KeystoreBox::KeystoreBox(QString folder, std::unique_ptr<CredentialStore> credentials,
                         Timeouts timeouts)
    : _folder(std::move(folder)), _credentials(std::move(credentials)), _timeouts(timeouts) {}

KeystoreBox::~KeystoreBox() = default;

std::unique_ptr<KeystoreBox> KeystoreBox::forUser() {
    std::unique_ptr<CredentialStore> credentials;
    if (qEnvironmentVariable("KEYWELL_MASTER_KEY") != QStringLiteral("file"))
        credentials = std::make_unique<KeychainCredentialStore>(credentialServiceName);
    return std::make_unique<KeystoreBox>(dataFolder(), std::move(credentials));
}

KeystoreBox* KeystoreBox::shared() {
    return dynamic_cast<KeystoreBox*>(&SecureBox::instance());
}

QString KeystoreBox::_entryPath(const QString& key) const {
    const QByteArray name = key.toUtf8();
    if (name.isEmpty() || name.size() > longestKeyName)
        throw failure(QStringLiteral("The key name \"%1\" cannot be stored.").arg(key));
    return _folder + QLatin1Char('/') + QString::fromLatin1(name.toHex()) + entrySuffix;
}

void KeystoreBox::_removeUnfinishedWrites() {
    // Once per run, before anything is read: a write cut short by a kill or a power cut leaves
    // its temporary file, which may hold an older or a deleted value.
    if (std::exchange(_unfinishedWritesRemoved, true))
        return;
    for (const QString& suffix :
         {entrySuffix, previousSuffix, QStringLiteral(".key"), QStringLiteral(".keychain")})
        removeUnfinishedWrites(_folder, suffix);
}

QCoro::Task<std::optional<QString>> KeystoreBox::read(QString key) {
    _removeUnfinishedWrites();
    const QString path = _entryPath(key);
    // An absent key needs no master key, so a first start never waits for the credential store.
    if (!QFileInfo::exists(path)) {
        auto turn = _inOrder();
        co_await turn;
        if (!QFileInfo::exists(path))
            co_return std::nullopt;
    }
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!file.exists())
            co_return std::nullopt;
        throw failure(QStringLiteral("The stored value of \"%1\" cannot be read: %2")
                          .arg(key, file.errorString()));
    }
    const std::optional<QByteArray> plain = _open(master, file.readAll(), key.toUtf8());
    if (!plain)
        throw unopenable(key);
    co_return QString::fromUtf8(*plain);
}

std::optional<QByteArray> KeystoreBox::_open(const QByteArray& master, const QByteArray& sealed,
                                             const QByteArray& keyName) {
    const qsizetype headerSize = entryMagic.size() + nonceSize + tagSize;
    if (sealed.size() < headerSize || !sealed.startsWith(entryMagic))
        return std::nullopt;
    const QByteArray nonce = sealed.mid(entryMagic.size(), nonceSize);
    const QByteArray tag = sealed.mid(entryMagic.size() + nonceSize, tagSize);
    return crypto::aesGcmOpen(master, nonce, sealed.mid(headerSize), tag, keyName);
}

QString KeystoreBox::_newAsideFolder() const {
    const QDir folder(_folder);
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis())
                              .toUTC()
                              .toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = folder.filePath(QStringLiteral("unreadable-") + stamp);
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = folder.filePath(QStringLiteral("unreadable-%1-%2").arg(stamp).arg(n));
    if (!makePrivateFolder(aside))
        throw failure(QStringLiteral("The folder %1 cannot be created.").arg(aside));
    return aside;
}

bool KeystoreBox::_holdsSealedValues() const {
    const QStringList names = QDir(_folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    return std::any_of(names.cbegin(), names.cend(),
                       [](const QString& name) { return sealedFileName().match(name).hasMatch(); });
}

bool KeystoreBox::_opens(const QByteArray& master, const QString& path, const QString& hexName) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) &&
           _open(master, file.readAll(), QByteArray::fromHex(hexName.toLatin1())).has_value();
}

QCoro::Task<QString> KeystoreBox::setAsideUnopenable() {
    QByteArray master;
    try {
        auto obtaining = _masterKey();
        master = co_await obtaining;
    } catch (const SecureBoxError& error) {
        // With the key gone nothing opens: every value goes aside, and then a new key can be made.
        if (error.kind() != SecureBoxError::Kind::KeyMissing)
            throw;
    }
    const QDir folder(_folder);
    QStringList unopenable;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = sealedFileName().match(name);
        if (match.hasMatch() &&
            (master.isEmpty() || !_opens(master, folder.filePath(name), match.captured(1))))
            unopenable.append(name);
    }
    if (unopenable.isEmpty())
        co_return QString();

    const QString aside = _newAsideFolder();
    for (const QString& name : std::as_const(unopenable)) {
        if (!QFile::rename(folder.filePath(name), aside + QLatin1Char('/') + name))
            throw failure(QStringLiteral("%1 could not be moved to %2.").arg(name, aside));
    }
    co_return aside;
}

QCoro::Task<std::optional<QString>> KeystoreBox::readPrevious(QString key) {
    _removeUnfinishedWrites();
    const QString path = _entryPath(key) + previousSuffix;
    if (!QFileInfo::exists(path))
        co_return std::nullopt;
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        co_return std::nullopt;
    const std::optional<QByteArray> plain = _open(master, file.readAll(), key.toUtf8());
    if (!plain)
        co_return std::nullopt;
    co_return QString::fromUtf8(*plain);
}

QCoro::Task<void> KeystoreBox::restorePrevious(QString key) {
    _removeUnfinishedWrites();
    const QString path = _entryPath(key);
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    QFile previous(path + previousSuffix);
    const QByteArray sealed =
        previous.open(QIODevice::ReadOnly) ? previous.readAll() : QByteArray();
    if (!_open(master, sealed, key.toUtf8()))
        throw failure(QStringLiteral("\"%1\" has no last good copy that opens.").arg(key));
    // The value it replaces is kept, whole, in a dated folder before its name is reused.
    if (QFileInfo::exists(path)) {
        const QString aside = _newAsideFolder();
        if (!keepCopyDurably(path, aside + QLatin1Char('/') + QFileInfo(path).fileName()))
            throw failure(QStringLiteral("The value of \"%1\" could not be set aside.").arg(key));
    }
    if (!replaceFileDurably(path, sealed))
        throw failure(QStringLiteral("The value of \"%1\" could not be stored.").arg(key));
}

QCoro::Task<QStringList> KeystoreBox::keysWithLastGoodCopy() {
    _removeUnfinishedWrites();
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    const QDir folder(_folder);
    QStringList keys;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch match = sealedFileName().match(name);
        if (!match.hasMatch() || match.hasCaptured(2))
            continue;
        const QString hexName = match.captured(1);
        if (!_opens(master, folder.filePath(name), hexName) &&
            _opens(master, folder.filePath(name + previousSuffix), hexName))
            keys.append(QString::fromUtf8(QByteArray::fromHex(hexName.toLatin1())));
    }
    co_return keys;
}

QCoro::Task<void> KeystoreBox::write(QString key, QString value) {
    _removeUnfinishedWrites();
    const QString path = _entryPath(key);
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    const QByteArray nonce = crypto::randomBytes(nonceSize);
    const crypto::Sealed sealed = crypto::aesGcmSeal(master, nonce, value.toUtf8(), key.toUtf8());
    if (!replaceFileDurably(path, entryMagic + nonce + sealed.tag + sealed.ciphertext,
                            ownerOnlyFile, path + previousSuffix))
        throw failure(QStringLiteral("The value of \"%1\" could not be stored.").arg(key));
}

QCoro::Task<void> KeystoreBox::remove(QString key) {
    _removeUnfinishedWrites();
    const QString path = _entryPath(key);
    auto turn = _inOrder();
    co_await turn;
    // Its last good copy goes with it: a removed value stays nowhere on disk.
    for (const QString& name : {path + previousSuffix, path}) {
        QFile file(name);
        if (file.exists() && !file.remove())
            throw failure(QStringLiteral("The value of \"%1\" could not be removed: %2")
                              .arg(key, file.errorString()));
    }
}

QCoro::Task<void> KeystoreBox::removeAll() {
    auto turn = _inOrder();
    co_await turn;
    const QDir folder(_folder);
    QStringList left;
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (isEntryFileName(name) && !QFile::remove(folder.filePath(name)))
            left.append(name);
    }
    if (!left.isEmpty())
        throw failure(QStringLiteral("Some stored values could not be removed: %1")
                          .arg(left.join(QStringLiteral(", "))));
}

QCoro::Task<MasterKeyStore> KeystoreBox::masterKeyStore() {
    auto keying = _masterKey();
    co_await keying;
    co_return MasterKeyStore(*_store);
}

QCoro::Task<void> KeystoreBox::_inOrder() {
    if (!_obtaining && _waiting == 0)
        co_return;
    // Operations that arrive while the master key is being obtained wait in line, so that they
    // reach the files in the order they were called.
    ++_waiting;
    do {
        auto settling = qCoro(this, &KeystoreBox::masterKeySettled);
        co_await settling;
    } while (_obtaining);
    --_waiting;
}

QCoro::Task<QByteArray> KeystoreBox::_masterKey() {
    _removeUnfinishedWrites();
    auto turn = _inOrder();
    co_await turn;
    // Returned as copies: QCoro moves from a named lvalue given to co_return.
    if (!_key.isEmpty())
        co_return QByteArray(_key);
    _obtaining = true;
    // Waiting operations resume only after this one has finished its own (synchronous) step.
    auto settleLater = [this] {
        QTimer::singleShot(0, this, &KeystoreBox::masterKeySettled);
    };
    try {
        auto obtaining = _obtainMasterKey();
        const std::pair<QByteArray, MasterKeyStore> obtained = co_await obtaining;
        _key = obtained.first;
        _store = obtained.second;
    } catch (const SecureBoxError&) {
        _obtaining = false;
        settleLater();
        throw;
    } catch (const std::exception& error) {
        _obtaining = false;
        settleLater();
        throw failure(QStringLiteral("The master key could not be obtained: %1")
                          .arg(QString::fromUtf8(error.what())));
    }
    _obtaining = false;
    settleLater();
    if (std::exchange(_keyFileWantsMove, false))
        _moveKeyFileIntoStore(_key);
    co_return QByteArray(_key);
}

QCoro::Task<std::pair<QByteArray, MasterKeyStore>> KeystoreBox::_obtainMasterKey() {
    // A folder that cannot be narrowed (a read-only disk) is still read: its files are 0600.
    if (!makePrivateFolder(_folder) && !QFileInfo(_folder).isDir())
        throw failure(QStringLiteral("The data folder %1 cannot be created.").arg(_folder));
    const QString keyFile = _folder + QLatin1Char('/') + keyFileName;
    const QString marker = _folder + QLatin1Char('/') + keychainMarkerName;
    const bool storeExists = _credentials && _credentials->exists();

    // A key file, while it exists, is the master key: the values are sealed under it. Where a
    // store has appeared since, the key moves there, in the background (it stays the same key).
    if (QFileInfo::exists(keyFile)) {
        _keyFileWantsMove = storeExists;
        co_return std::pair{_keyFile(keyFile), MasterKeyStore::KeyFile};
    }

    // Once the key is in a store, it is only ever read from there: a store that is missing
    // for this run (no desktop session) fails the operation rather than start a second key.
    if (QFileInfo::exists(marker) && _credentials) {
        QFile markerFile(marker);
        if (!markerFile.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("The master key's location cannot be read."));
        const QString name = QString::fromLatin1(markerFile.readAll()).trimmed();
        if (isCredentialName(name)) {
            auto asking = _askStore(false, name, {});
            const CredentialStore::Answer answer = co_await asking;
            if (answer.outcome == CredentialStore::Outcome::Failed ||
                answer.outcome == CredentialStore::Outcome::NoStore)
                throw storeUnavailable(answer.error);
            if (answer.outcome == CredentialStore::Outcome::Found &&
                answer.secret.size() == masterKeySize)
                co_return std::pair{answer.secret, MasterKeyStore::CredentialStore};
        }
        // The store answered that the key is gone (or it, or the marker, is damaged): values
        // sealed under it cannot be opened any more. A new key would make that final, so none is
        // made while they are there; an emptied folder gets a new key under a new name.
        if (_holdsSealedValues())
            throw keyMissing();
    }

    // A folder whose values are sealed under a key in the credential store never gets a key
    // file behind the user's back: a start told to use a key file is refused.
    if (QFileInfo::exists(marker) && !_credentials)
        throw failure(QStringLiteral(
            "The key of this data folder is kept in the credential store, and this start was told "
            "to use a key file instead (KEYWELL_MASTER_KEY=file). Nothing was changed; start "
            "without KEYWELL_MASTER_KEY."));
    // Sealed values with neither a key file nor a store entry: their key was deleted.
    if (_holdsSealedValues())
        throw keyMissing();
    if (!storeExists)
        co_return std::pair{_keyFile(keyFile), MasterKeyStore::KeyFile};

    const QByteArray key = crypto::randomBytes(masterKeySize);
    const QString name =
        QStringLiteral("master.") + QString::fromLatin1(crypto::randomBytes(16).toHex());
    auto storing = _askStore(true, name, key);
    const CredentialStore::Answer answer = co_await storing;
    if (answer.outcome == CredentialStore::Outcome::Found) {
        if (!replaceFileDurably(marker, name.toLatin1()))
            throw failure(QStringLiteral("The master key's location cannot be stored."));
        co_return std::pair{key, MasterKeyStore::CredentialStore};
    }
    if (answer.outcome == CredentialStore::Outcome::NoStore)
        co_return std::pair{_keyFile(keyFile), MasterKeyStore::KeyFile};
    throw failure(
        QStringLiteral("The credential store did not take the master key: %1").arg(answer.error));
}

QCoro::Task<CredentialStore::Answer> KeystoreBox::_askStore(bool write, QString name,
                                                            QByteArray secret) {
    emit askingCredentialStore(true);
    const QPointer<KeystoreBox> self(this);
    CredentialStore::Answer answer;
    try {
        auto asking = write ? _credentials->write(name, secret, _timeouts.store)
                            : _credentials->read(name, _timeouts.store);
        answer = co_await asking;
    } catch (...) {
        if (self)
            emit askingCredentialStore(false);
        throw;
    }
    if (self)
        emit askingCredentialStore(false);
    co_return answer;
}

QCoro::Task<void> KeystoreBox::_moveKeyFileIntoStore(QByteArray key) {
    if (_moving)
        co_return;
    _moving = true;
    const QPointer<KeystoreBox> self(this);
    const QString name =
        QStringLiteral("master.") + QString::fromLatin1(crypto::randomBytes(16).toHex());
    auto storing = _credentials->write(name, key, _timeouts.store);
    CredentialStore::Answer stored;
    try {
        stored = co_await storing;
    } catch (const std::exception&) {
        stored.outcome = CredentialStore::Outcome::Failed;
    }
    if (!self)
        co_return;
    // Only a key the store gives back is trusted with the values; else the file stays and the
    // next run tries again.
    CredentialStore::Answer readBack;
    if (stored.outcome == CredentialStore::Outcome::Found) {
        auto reading = _credentials->read(name, _timeouts.store);
        try {
            readBack = co_await reading;
        } catch (const std::exception&) {
            readBack.outcome = CredentialStore::Outcome::Failed;
        }
        if (!self)
            co_return;
    }
    const QString keyFile = _folder + QLatin1Char('/') + keyFileName;
    const QString marker = _folder + QLatin1Char('/') + keychainMarkerName;
    if (readBack.outcome == CredentialStore::Outcome::Found && readBack.secret == key) {
        QFile file(keyFile);
        // The marker first: a crash between the two leaves the key file, which still wins.
        if (file.open(QIODevice::ReadOnly) && file.readAll() == key &&
            replaceFileDurably(marker, name.toLatin1())) {
            file.close();
            if (QFile::remove(keyFile))
                _store = MasterKeyStore::CredentialStore;
        }
    }
    _moving = false;
    emit keyFileMoveEnded();
}

QByteArray KeystoreBox::_keyFile(const QString& path) const {
    if (!QFileInfo::exists(path)) {
        const QByteArray key = crypto::randomBytes(masterKeySize);
        if (createOwnerOnlyFile(path, key))
            return key;
        // Another instance made it first: use theirs.
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw failure(
            QStringLiteral("The master key file cannot be read: %1").arg(file.errorString()));
    const QByteArray key = file.readAll();
    if (key.size() != masterKeySize)
        throw failure(QStringLiteral("The master key file is damaged."));
    return key;
}

} // namespace keywell
