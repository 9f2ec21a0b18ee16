#include "platform/keystore_box.h"

#include "crypto/aes_gcm.h"
#include "crypto/random.h"
#include "platform/app_paths.h"
#include "platform/durable_file.h"
#include "platform/keychain_credential_store.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>

namespace keywell {

namespace {

constexpr int masterKeySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;
// Longest key name in UTF-8 bytes: its hex form must fit a file name on every file system.
constexpr int longestKeyName = 120;

const QByteArray entryMagic = QByteArrayLiteral("KWB1");
const QString entrySuffix = QStringLiteral(".box");
const QString keyFileName = QStringLiteral("master.key");
const QString keychainMarkerName = QStringLiteral("master.keychain");
const QString credentialServiceName = QStringLiteral("TAVERO Authenticator");

SecureBoxError failure(const QString& message) {
    return SecureBoxError(message.toStdString());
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

QCoro::Task<std::optional<QString>> KeystoreBox::read(QString key) {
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
    const QByteArray sealed = file.readAll();
    const QString unreadable =
        QStringLiteral("The stored value of \"%1\" cannot be opened.").arg(key);
    const qsizetype headerSize = entryMagic.size() + nonceSize + tagSize;
    if (sealed.size() < headerSize || !sealed.startsWith(entryMagic))
        throw failure(unreadable);
    const QByteArray nonce = sealed.mid(entryMagic.size(), nonceSize);
    const QByteArray tag = sealed.mid(entryMagic.size() + nonceSize, tagSize);
    const std::optional<QByteArray> plain =
        crypto::aesGcmOpen(master, nonce, sealed.mid(headerSize), tag, key.toUtf8());
    if (!plain)
        throw failure(unreadable);
    co_return QString::fromUtf8(*plain);
}

QCoro::Task<void> KeystoreBox::write(QString key, QString value) {
    const QString path = _entryPath(key);
    auto keying = _masterKey();
    const QByteArray master = co_await keying;
    const QByteArray nonce = crypto::randomBytes(nonceSize);
    const crypto::Sealed sealed = crypto::aesGcmSeal(master, nonce, value.toUtf8(), key.toUtf8());
    if (!replaceFileDurably(path, entryMagic + nonce + sealed.tag + sealed.ciphertext))
        throw failure(QStringLiteral("The value of \"%1\" could not be stored.").arg(key));
}

QCoro::Task<void> KeystoreBox::remove(QString key) {
    const QString path = _entryPath(key);
    auto turn = _inOrder();
    co_await turn;
    QFile file(path);
    if (file.exists() && !file.remove())
        throw failure(QStringLiteral("The value of \"%1\" could not be removed: %2")
                          .arg(key, file.errorString()));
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
    co_return QByteArray(_key);
}

QCoro::Task<std::pair<QByteArray, MasterKeyStore>> KeystoreBox::_obtainMasterKey() {
    if (!makePrivateFolder(_folder))
        throw failure(QStringLiteral("The data folder %1 cannot be created.").arg(_folder));
    const QString keyFile = _folder + QLatin1Char('/') + keyFileName;
    const QString marker = _folder + QLatin1Char('/') + keychainMarkerName;

    // A key file, once made, stays the master key: the values are sealed under it.
    if (QFileInfo::exists(keyFile) || !_credentials)
        co_return std::pair{_keyFile(keyFile), MasterKeyStore::KeyFile};

    if (QFileInfo::exists(marker)) {
        QFile markerFile(marker);
        if (!markerFile.open(QIODevice::ReadOnly))
            throw failure(QStringLiteral("The master key's location cannot be read."));
        const QString name = QString::fromLatin1(markerFile.readAll()).trimmed();
        if (isCredentialName(name)) {
            auto askingStore = _credentials->read(name, _timeouts.knownStore);
            const CredentialStore::Answer answer = co_await askingStore;
            if (answer.outcome == CredentialStore::Outcome::Failed)
                throw failure(
                    QStringLiteral("The master key could not be read from the credential store: %1")
                        .arg(answer.error));
            if (answer.outcome == CredentialStore::Outcome::Found &&
                answer.secret.size() == masterKeySize)
                co_return std::pair{answer.secret, MasterKeyStore::CredentialStore};
        }
        // The store answered that the key is gone (or it, or the marker, is damaged): values
        // sealed under it cannot be opened any more. A new key is made under a new name, and the
        // old values stay as they are, reported as unreadable.
    }

    const QByteArray key = crypto::randomBytes(masterKeySize);
    const QString name =
        QStringLiteral("master.") + QString::fromLatin1(crypto::randomBytes(16).toHex());
    auto storing = _credentials->write(name, key, _timeouts.firstChoice);
    const CredentialStore::Answer answer = co_await storing;
    if (answer.outcome == CredentialStore::Outcome::Found) {
        if (!replaceFileDurably(marker, name.toLatin1()))
            throw failure(QStringLiteral("The master key's location cannot be stored."));
        co_return std::pair{key, MasterKeyStore::CredentialStore};
    }
    co_return std::pair{_keyFile(keyFile), MasterKeyStore::KeyFile};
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
