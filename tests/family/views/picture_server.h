/*
 * Listens on a free loopback port chosen at construction, so callers learn the address only
 * through url(). Each accepted socket gathers bytes into its own buffer until the header ends,
 * then takes the path, counts the request as held and starts a timer tied to the socket. When the
 * delay ends, _answer looks up the path in _bodies, falls back to _any, writes a whole response
 * with Connection: close and disconnects. The disconnected handler then frees the socket. The
 * lookup happens only when the delay ends, so a body registered while a request waits still
 * answers it.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace keywell::test {

// A small HTTP server on 127.0.0.1 for pictures: each GET is answered after a delay with the
// body registered for its path (404 otherwise), one request per connection. It counts the
// requests it holds at once, so a test sees how many downloads a client runs together.
class PictureServer final : public QObject {
public:
    explicit PictureServer(int delayMs = 20) : _delayMs(delayMs) {
        // Port 0 asks the system for any free port, which url() later reads back with
        // serverPort().
        _server.listen(QHostAddress::LocalHost, 0);
        connect(&_server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection in one signal, because several can queue before this
            // slot runs.
            while (QTcpSocket* socket = _server.nextPendingConnection())
                _accept(socket);
        });
    }

    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
    }
    void serve(const QString& path, QByteArray body,
               QByteArray type = QByteArrayLiteral("image/png")) {
        // QHash::insert replaces an earlier body for the same path.
        _bodies.insert(path, {std::move(type), std::move(body)});
    }
    // Every path answers with this body when it has none of its own.
    void serveAny(QByteArray body) { _any = std::move(body); }

    // held is the number of requests parsed but not yet answered or dropped, mostHeld is the peak
    // of that number, and answered counts the replies written.
    int held() const { return _held; }
    int mostHeld() const { return _most; }
    int answered() const { return _answered; }

private:
    struct Body {
        QByteArray type;
        QByteArray bytes;
    };

    void _accept(QTcpSocket* socket) {
        // Shared so that the buffer lives on in the lambda below, one per socket, after this
        // function returns.
        auto request = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
            request->append(socket->readAll());
            // Waits for the blank line that ends the headers. The "held" property keeps later
            // bytes on the same connection from counting a second request.
            if (!request->contains("\r\n\r\n") || socket->property("held").toBool())
                return;
            socket->setProperty("held", true);
            // A request line such as "GET /a.png HTTP/1.1" splits into three words, and the second
            // is the path. With a single word the path stays empty, which finds no body unless
            // serveAny is set.
            const QList<QByteArray> words = request->left(request->indexOf("\r\n")).split(' ');
            const QString path = words.size() > 1 ? QString::fromLatin1(words[1]) : QString();
            ++_held;
            _most = std::max(_most, _held);
            // The socket is the timer's context: if the socket is destroyed first, the functor
            // never runs, so _answer never sees a deleted socket.
            QTimer::singleShot(_delayMs, socket, [this, socket, path] { _answer(socket, path); });
        });
        connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            // A client that hangs up after its request was counted but before the reply lowers
            // _held here. Once a request is answered, _answer has already lowered it, so it is
            // never lowered twice.
            if (socket->property("held").toBool() && !socket->property("answered").toBool())
                --_held;
            socket->deleteLater();
        });
    }

    void _answer(QTcpSocket* socket, const QString& path) {
        // Set before disconnectFromHost, so the disconnected handler that may follow does not
        // decrement _held again.
        socket->setProperty("answered", true);
        --_held;
        ++_answered;
        const auto found = _bodies.constFind(path);
        // A path is known if it is registered, or for any path while _any is non-empty, so an
        // empty _any means no fallback.
        const bool known = found != _bodies.constEnd() || !_any.isEmpty();
        const Body body =
            found != _bodies.constEnd() ? *found : Body{QByteArrayLiteral("image/png"), _any};
        QByteArray reply = known ? QByteArrayLiteral("HTTP/1.1 200 OK\r\n")
                                 : QByteArrayLiteral("HTTP/1.1 404 Not Found\r\n");
        // A 404 goes out with a zero-length body but still names the image/png type of the
        // fallback Body.
        const QByteArray bytes = known ? body.bytes : QByteArray();
        reply += "Content-Type: " + body.type +
                 "\r\nContent-Length: " + QByteArray::number(bytes.size()) +
                 "\r\nConnection: close\r\n\r\n" + bytes;
        socket->write(reply);
        socket->disconnectFromHost();
    }

    QTcpServer _server;
    int _delayMs;
    QHash<QString, Body> _bodies;
    QByteArray _any;
    int _held = 0;
    int _most = 0;
    int _answered = 0;
};

} // namespace keywell::test
