#include "single_instance.h"

#include "platform/durable_file.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>

namespace keywell {

namespace {
const QByteArray activateMessage = QByteArrayLiteral("activate\n");
constexpr int connectTimeoutMs = 2000;
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), _folder(dataFolder) {
    // Only the owner of the folder may reach the server.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::serverName(const QString& dataFolder) {
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(
        (canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    return QStringLiteral("keywell-") + QString::fromLatin1(hash.toHex().left(32));
}

bool SingleInstance::acquire() {
    // The first thing made in the data folder, so it is private before anything is put in it
    // (and one left wider by an earlier version is narrowed with its files).
    makePrivateFolder(_folder);
    const QString lockPath = QDir(_folder).filePath(QStringLiteral(".keywell.lock"));
    _lock = std::make_unique<QLockFile>(lockPath);
    // Never stale by age; a lock left by a copy that crashed is taken over because its process
    // is gone.
    _lock->setStaleLockTime(0);
    if (!_lock->tryLock(0)) {
        if (_lock->error() == QLockFile::LockFailedError) {
            _askRunningCopy();
            return false;
        }
        // The folder cannot hold a lock file (read-only or missing): run, there is no second
        // copy to protect against that this copy could detect.
        return true;
    }
    QFile::setPermissions(lockPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString name = serverName(_folder);
    // A socket left behind by a copy that crashed would block listening.
    QLocalServer::removeServer(name);
    if (_server.listen(name)) {
        connect(&_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                    if (socket->readAll().contains(activateMessage.trimmed()))
                        emit activationRequested();
                    socket->disconnectFromServer();
                });
                connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    return true;
}

bool SingleInstance::_askRunningCopy() {
    QLocalSocket socket;
    socket.connectToServer(serverName(_folder));
    if (!socket.waitForConnected(connectTimeoutMs))
        return false;
    socket.write(activateMessage);
    socket.flush();
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace keywell
