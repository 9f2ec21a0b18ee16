#pragma once

// Signed packages and a loopback server for the self-update tests (tests only).

#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "crypto/ed25519_pem.h"
#include "family/core/package_check.h"
#include "family/core/package_offer.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <functional>

namespace keywell::test {

// The development release key of scripts/dev-release-key.pem. No build trusts it unless told
// to: the tests trust it explicitly (trustDevReleaseKey), whatever key the build was given.
inline QByteArray devReleaseSeed() {
    QFile file(QStringLiteral(KEYWELL_DEV_RELEASE_KEY));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return crypto::ed25519SeedFromPem(file.readAll()).value_or(QByteArray());
}

// Makes this process trust the development key; the key trusted before is given back.
inline QByteArray trustDevReleaseKey() {
    const QByteArray before = olvaReleasePublicKey();
    olvaSetReleasePublicKey(crypto::ed25519FromSeed(devReleaseSeed()).publicKey);
    return before;
}

inline QByteArray writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
    return bytes;
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The offer of a package file signed with seed over signedBuild (the offer's build unless told).
inline OlvaPackageOffer signedOffer(const QString& package, qint64 build, const QString& url,
                                    const QByteArray& seed,
                                    std::optional<qint64> signedBuild = {}) {
    OlvaPackageOffer offer;
    offer.build = build;
    offer.url = url;
    offer.size = QFileInfo(package).size();
    offer.sha256 = olvaFileSha256(package).value_or(QString());
    offer.sig = crypto::base64Encode(
        crypto::ed25519Sign(seed, olvaReleaseMessage(signedBuild.value_or(build), offer.sha256)));
    return offer;
}

// Packs folder's one top-level entry top (a folder) as a ZIP archive at zipPath; links are
// stored as links.
inline bool zipFolder(const QString& folder, const QString& top, const QString& zipPath) {
    QProcess zip;
    zip.setWorkingDirectory(folder);
    zip.start(QStringLiteral("zip"),
              {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-y"), zipPath, top});
    return zip.waitForFinished(30'000) && zip.exitCode() == 0;
}

// A loopback HTTP server that answers each path with the bytes it was given, exactly as given
// (so a test can state a wrong length, or stall), and counts the requests.
class RawHttpServer final : public QObject {
public:
    RawHttpServer() {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { answer(socket); });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    // A 200 reply with a correct Content-Length.
    void serve(const QString& path, const QByteArray& body, int status = 200) {
        _replies[path] = QByteArrayLiteral("HTTP/1.1 ") + QByteArray::number(status) +
                         QByteArrayLiteral(" X\r\nContent-Length: ") +
                         QByteArray::number(body.size()) +
                         QByteArrayLiteral("\r\nConnection: close\r\n\r\n") + body;
    }
    // Any bytes, sent as they are; the connection is closed after them unless told to hang.
    void serveRaw(const QString& path, const QByteArray& bytes, bool hang = false) {
        _replies[path] = bytes;
        if (hang)
            _hanging.insert(path);
    }
    int requests(const QString& path) const { return _counts.value(path); }
    // Every request target as it was asked, query included, in order.
    const QStringList& targets() const { return _targets; }

private:
    void answer(QTcpSocket* socket) {
        _pending[socket] += socket->readAll();
        if (!_pending[socket].contains("\r\n\r\n"))
            return;
        const QByteArray head = _pending.take(socket);
        // Matched without the query ("?t=" + minute).
        const QString target = QString::fromLatin1(head.split(' ').value(1));
        _targets.append(target);
        const QString path = target.section('?', 0, 0);
        _counts[path] += 1;
        socket->write(_replies.value(path, QByteArrayLiteral("HTTP/1.1 404 X\r\nContent-Length: "
                                                             "0\r\nConnection: close\r\n\r\n")));
        if (!_hanging.contains(path))
            socket->disconnectFromHost();
    }

    QTcpServer _server;
    QMap<QString, QByteArray> _replies;
    QMap<QString, int> _counts;
    QStringList _targets;
    QSet<QString> _hanging;
    QMap<QTcpSocket*, QByteArray> _pending;
};

// A loopback HTTP server that sends one body slowly: the head at once (with the whole body's
// Content-Length), then `chunk` bytes every `intervalMs`, stopping for good (the connection
// left open) once `stallAfter` bytes are out. Counts requests and connections that went away.
class TrickleHttpServer final : public QObject {
public:
    TrickleHttpServer(QByteArray body, int chunk, int intervalMs, qint64 stallAfter = -1)
        : _body(std::move(body)), _chunk(chunk), _intervalMs(intervalMs), _stallAfter(stallAfter) {
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { start(socket); });
                connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                    ++_dropped;
                    socket->deleteLater();
                });
            }
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    int requests() const { return _requests; }
    // Connections closed by the client or after the whole body.
    int dropped() const { return _dropped; }

private:
    void start(QTcpSocket* socket) {
        if (socket->property("started").toBool() || !socket->readAll().contains("\r\n\r\n"))
            return;
        socket->setProperty("started", true);
        ++_requests;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(_body.size()) +
                      "\r\nConnection: close\r\n\r\n");
        auto* timer = new QTimer(socket);
        connect(timer, &QTimer::timeout, socket, [this, socket, timer] {
            const qint64 sent = socket->property("sent").toLongLong();
            qint64 next = std::min<qint64>(_chunk, _body.size() - sent);
            if (_stallAfter >= 0)
                next = std::min(next, _stallAfter - sent);
            if (next <= 0) {
                timer->stop();
                if (sent >= _body.size())
                    socket->disconnectFromHost();
                return;
            }
            socket->write(_body.mid(sent, next));
            socket->setProperty("sent", sent + next);
        });
        timer->start(_intervalMs);
    }

    QTcpServer _server;
    QByteArray _body;
    int _chunk;
    int _intervalMs;
    qint64 _stallAfter;
    int _requests = 0;
    int _dropped = 0;
};

} // namespace keywell::test
