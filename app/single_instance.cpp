#include "single_instance.h"

#include "platform/durable_file.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

namespace keywell {

namespace {
// One request per line: "activate", then optionally "link " + the link the second start got.
const QByteArray activateLine = QByteArrayLiteral("activate");
const QByteArray linkPrefix = QByteArrayLiteral("link ");
constexpr int connectTimeoutMs = 2000;
constexpr int retryMs = 20;
// Far above any real request; a peer that sends more is cut off.
constexpr qsizetype maxRequestBytes = 16 * 1024;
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

bool SingleInstance::acquire(const QString& link) {
    if (!acquireFolder(link))
        return false;
    listen();
    return true;
}

bool SingleInstance::acquireFolder(const QString& link) {
    _link = link;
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
    _held = true;
    return true;
}

void SingleInstance::listen() {
    if (!_held || _server.isListening())
        return;
    const QString name = serverName(_folder);
    // A socket left behind by a copy that crashed would block listening.
    QLocalServer::removeServer(name);
    if (_server.listen(name)) {
        connect(&_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
                connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
                    _pending.remove(socket);
                    socket->deleteLater();
                });
            }
        });
    }
}

void SingleInstance::_read(QLocalSocket* socket) {
    QByteArray& pending = _pending[socket];
    pending += socket->readAll();
    if (pending.size() > maxRequestBytes) {
        _pending.remove(socket);
        socket->abort();
        return;
    }
    qsizetype end = 0;
    while ((end = pending.indexOf('\n')) >= 0) {
        const QByteArray line = pending.left(end);
        pending.remove(0, end + 1);
        if (line == activateLine)
            emit activationRequested();
        else if (line.startsWith(linkPrefix))
            emit linkReceived(QString::fromUtf8(line.mid(linkPrefix.size())));
    }
}

bool SingleInstance::_askRunningCopy() {
    QLocalSocket socket;
    // The running copy may hold the folder and not listen yet (it is still starting): asked
    // again until it does, within the same bound.
    QDeadlineTimer deadline(connectTimeoutMs);
    for (;;) {
        socket.connectToServer(serverName(_folder));
        if (socket.waitForConnected(int(deadline.remainingTime())))
            break;
        const auto error = socket.error();
        if ((error != QLocalSocket::ServerNotFoundError &&
             error != QLocalSocket::ConnectionRefusedError) ||
            deadline.remainingTime() <= retryMs)
            return false;
        QThread::msleep(retryMs);
    }
    QByteArray request = activateLine + '\n';
    // A link on one line only; one that would break the line is not passed on.
    if (!_link.isEmpty() && !_link.contains(QLatin1Char('\n')) &&
        !_link.contains(QLatin1Char('\r')))
        request += linkPrefix + _link.toUtf8() + '\n';
    socket.write(request);
    socket.flush();
    socket.waitForBytesWritten(connectTimeoutMs);
    socket.disconnectFromServer();
    return true;
}

} // namespace keywell
