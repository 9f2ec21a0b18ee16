#include "single_instance.h"

#include "platform/durable_file.h"
#include "platform/local_peer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>
#include <QTimer>
#include <optional>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keywell {

namespace {
// One request per line: "activate", then optionally "link " + the link the second start got.
const QByteArray activateLine = QByteArrayLiteral("activate");
const QByteArray linkPrefix = QByteArrayLiteral("link ");
constexpr int connectTimeoutMs = 2000;
constexpr int retryMs = 20;
// Far above any real request; a peer that sends more is cut off.
constexpr qsizetype maxRequestBytes = 16 * 1024;

QString folderHash(const QString& dataFolder) {
    const QString canonical = QFileInfo(dataFolder).canonicalFilePath();
    const QByteArray hash = QCryptographicHash::hash(
        (canonical.isEmpty() ? dataFolder : canonical).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(hash.toHex().left(32));
}

#ifndef Q_OS_WIN
// The session's runtime folder, when it is what it must be: the user's own, closed to everyone
// else. Otherwise anyone who can write there could put a socket in our name first.
std::optional<QString> privateRuntimeFolder() {
    const QByteArray path = qgetenv("XDG_RUNTIME_DIR");
    struct stat status {};
    if (!path.startsWith('/') || ::stat(path.constData(), &status) != 0 ||
        !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() || (status.st_mode & 077) != 0)
        return std::nullopt;
    return QFile::decodeName(path);
}

QString fallbackFolder(const QString& dataFolder) {
    return QDir(dataFolder).absoluteFilePath(QStringLiteral(".keywell.run"));
}

// Makes way for the socket at path: its folder exists and is private, and a socket left there by
// a copy of ours that ended without removing it is removed. Anything else in the way is left
// alone and reported.
bool makeWayForSocket(const QString& path, const QString& dataFolder) {
    const QString folder = QFileInfo(path).absolutePath();
    if (folder == fallbackFolder(dataFolder) && !makePrivateFolder(folder)) {
        qWarning("Cannot make the folder %s for the socket that later starts talk to: "
                 "a second start cannot reach this copy.",
                 qUtf8Printable(folder));
        return false;
    }
    const QByteArray encoded = QFile::encodeName(path);
    struct stat status {};
    if (::lstat(encoded.constData(), &status) != 0)
        return errno == ENOENT;
    if (S_ISSOCK(status.st_mode) && status.st_uid == ::geteuid()) {
        // This copy holds the data folder's lock, so no copy of ours listens there any more.
        if (::unlink(encoded.constData()) == 0)
            return true;
        qWarning("Cannot remove the old socket %s (%s): a second start cannot reach this copy.",
                 encoded.constData(), std::strerror(errno));
        return false;
    }
    qWarning("%s is in the way of the socket that later starts talk to, and is left as it is: "
             "a second start cannot reach this copy.",
             encoded.constData());
    return false;
}
#endif
} // namespace

SingleInstance::SingleInstance(const QString& dataFolder, QObject* parent)
    : QObject(parent), _folder(dataFolder), _expectedPeerUser(currentLocalUser()) {
    // Only the owner may reach the server: the socket's mode on Linux (inside a folder that is
    // private already), the pipe's security descriptor on Windows.
    _server.setSocketOptions(QLocalServer::UserAccessOption);
}

SingleInstance::~SingleInstance() = default;

QStringList SingleInstance::serverNames(const QString& dataFolder) {
#ifdef Q_OS_WIN
    // Pipe names are one namespace for every user of the machine: the user's SID in the name
    // keeps users apart, the check of the pipe's server process keeps a squatter out.
    return {QStringLiteral("keywell-%1-%2")
                .arg(QString::fromStdString(currentLocalUser()), folderHash(dataFolder))};
#else
    QStringList names;
    if (const std::optional<QString> runtime = privateRuntimeFolder())
        names << *runtime + QStringLiteral("/keywell-") + folderHash(dataFolder);
    names << fallbackFolder(dataFolder) + QStringLiteral("/socket");
    return names;
#endif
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
#ifndef Q_OS_WIN
    if (!makeWayForSocket(name, _folder))
        return;
#endif
    if (!_server.listen(name)) {
        qWarning("Cannot listen at %s (%s): a second start cannot reach this copy.",
                 qUtf8Printable(name), qUtf8Printable(_server.errorString()));
        return;
    }
    connect(&_server, &QLocalServer::newConnection, this, &SingleInstance::_accept);
}

void SingleInstance::_accept() {
    while (QLocalSocket* socket = _server.nextPendingConnection()) {
        if (_pending.size() >= maxConnections) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        _pending.insert(socket, QByteArray());
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { _read(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            _pending.remove(socket);
            socket->deleteLater();
        });
        // A real second start says everything at once and goes.
        QTimer::singleShot(_requestTimeoutMs, socket, [this, socket] { _drop(socket); });
        if (socket->bytesAvailable() > 0)
            _read(socket);
    }
}

void SingleInstance::_drop(QLocalSocket* socket) {
    if (!_pending.remove(socket))
        return;
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void SingleInstance::_read(QLocalSocket* socket) {
    const auto found = _pending.find(socket);
    if (found == _pending.end())
        return;
    QByteArray& pending = *found;
    pending += socket->readAll();
    if (pending.size() > maxRequestBytes) {
        _drop(socket);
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
    const QStringList names = serverNames(_folder);
    QLocalSocket socket;
    // The running copy may hold the folder and not listen yet (it is still starting): asked
    // again until it does, within the same bound.
    QDeadlineTimer deadline(connectTimeoutMs);
    for (;;) {
        bool connected = false;
        bool mayComeYet = false;
        for (const QString& name : names) {
            socket.connectToServer(name);
            if (socket.waitForConnected(int(qMax<qint64>(deadline.remainingTime(), 0)))) {
                connected = true;
                break;
            }
            const auto error = socket.error();
            mayComeYet = mayComeYet || error == QLocalSocket::ServerNotFoundError ||
                         error == QLocalSocket::ConnectionRefusedError;
            socket.abort();
        }
        if (connected)
            break;
        if (!mayComeYet || deadline.remainingTime() <= retryMs)
            return false;
        QThread::msleep(retryMs);
    }
    // A link carries a pairing token or an account's secret: it goes only to a copy that runs
    // as this user, never to whoever else serves that name.
    const std::optional<std::string> peer = localPeerUser(socket.socketDescriptor());
    if (_expectedPeerUser.empty() || peer != _expectedPeerUser) {
        qWarning("%s is not served by a copy of this user's: nothing was sent to it.",
                 qUtf8Printable(socket.fullServerName()));
        socket.abort();
        return false;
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
