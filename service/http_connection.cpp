/*
 * Reads HTTP/1.0 and HTTP/1.1 requests from one socket and answers them in order. readyRead drives
 * _read, which fills _buffer up to the limits. _process then finds each request head, _readHead
 * parses it, and once the Content-Length body is buffered _answer passes the request to the
 * listener, which may hold the reply until it settles. _send writes the reply and either waits for
 * the next request or closes. A refusal writes a JSON error and enters Closing, where further
 * input is dropped until the client leaves or the drain cap is passed. One single-shot timer,
 * restarted at each phase, aborts the socket when a deadline passes.
 */
#include "service/http_connection.h"

#include "service/http_listener.h"

#include <QPointer>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif

namespace keywell::service {

namespace {

// What a refused client may still send after the refusal, read and dropped so the refusal
// reaches it, before the connection is cut.
constexpr qsizetype kDrainBytes = 8 * 1024 * 1024;

// Codes not listed get a generic phrase by class, for example 418 gives "Client Error" and 302
// gives "OK".
const char* reasonPhrase(int status) {
    switch (status) {
    case 100:
        return "Continue";
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Content Too Large";
    case 415:
        return "Unsupported Media Type";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 501:
        return "Not Implemented";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return status < 400 ? "OK" : status < 500 ? "Client Error" : "Server Error";
    }
}

// Letters, digits and the listed punctuation; used to check the request method and header names.
bool isTokenChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

bool isToken(QByteArrayView text) {
    // An empty method is refused through this.
    if (text.isEmpty())
        return false;
    for (char c : text) {
        if (!isTokenChar(c))
            return false;
    }
    return true;
}

// A comma-separated header value (such as "Connection") holds token, without regard to case.
bool listHolds(const QByteArray& value, QByteArrayView token) {
    // For example "keep-alive, Upgrade" holds "upgrade", since each item is trimmed before the
    // comparison.
    for (const QByteArray& item : value.split(',')) {
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QByteArray HttpRequest::header(const QByteArray& name) const {
    // A linear scan where the first match wins; a header present with an empty value reads the
    // same as an absent one.
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

HttpConnection::HttpConnection(QTcpSocket* socket, HttpListener& listener)
    : QObject(&listener), _socket(socket), _listener(listener) {
    // The socket becomes a child, so it is deleted with this connection.
    _socket->setParent(this);
    // Qt stops taking bytes from the system once this much waits unread, so a client that
    // sends faster than it is read is held back by TCP instead of filling memory.
    _socket->setReadBufferSize(listener.limits().maxHeaderBytes + listener.limits().maxBodyBytes);
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, [this] { _socket->abort(); });
    connect(_socket, &QTcpSocket::readyRead, this, &HttpConnection::_read);
    connect(_socket, &QTcpSocket::bytesWritten, this, &HttpConnection::_endWhenSent);
    // The destructor then reports the end to the listener, which frees a connection slot.
    connect(_socket, &QTcpSocket::disconnected, this, &QObject::deleteLater);
    _request.remoteAddress = _socket->peerAddress();
    _request.localAddress = _socket->localAddress();
    _request.localPort = _socket->localPort();
    _wait(listener.limits().idleTimeout);
    // Bytes that arrived before readyRead was connected would otherwise wait for the next signal.
    if (_socket->bytesAvailable() > 0)
        _read();
}

HttpConnection::~HttpConnection() {
    _listener._closed();
}

void HttpConnection::_endWhenSent() {
    // Acts once only, when closing, all output is flushed and no half-close has been done yet; it
    // runs both from bytesWritten and directly from _closeAfterWriting.
    if (_state != State::Closing || _socket->bytesToWrite() > 0 || _halfClosed)
        return;
    _halfClosed = true;
#ifdef Q_OS_UNIX
    // The reply is out: stop sending, and read (and drop) what the client still sends until it
    // closes, so the reply is not lost to a reset.
    ::shutdown(static_cast<int>(_socket->socketDescriptor()), SHUT_WR);
#else
    // disconnectFromHost closes the socket once the pending output is written.
    _socket->disconnectFromHost();
#endif
}

void HttpConnection::_wait(std::chrono::milliseconds timeout) {
    // Restarting replaces the previous deadline, so only the latest phase's timeout counts.
    _timer.start(timeout);
}

void HttpConnection::_read() {
    if (_state == State::Closing) {
        _discarded += _socket->skip(_socket->bytesAvailable());
        // More than 8 MiB dropped after a refusal ends the connection at once.
        if (_discarded > kDrainBytes)
            _socket->abort();
        return;
    }
    // The 4 is the head's "\r\n\r\n" terminator; with the default limits room is 16384 + 65536 + 4
    // = 81924 bytes.
    const qsizetype room = _listener.limits().maxHeaderBytes + _listener.limits().maxBodyBytes + 4;
    while (_state != State::Closing && _socket->bytesAvailable() > 0 && _buffer.size() < room) {
        if (_buffer.isEmpty() && _state == State::Head)
            _wait(_listener.limits().requestTimeout);
        // Reading only up to room keeps _buffer bounded; bytes beyond it stay in the socket, which
        // is itself capped by the read buffer size.
        _buffer += _socket->read(room - _buffer.size());
        _process();
    }
}

void HttpConnection::_process() {
    // Loops over pipelined requests already in the buffer; it stops at Held or Closing.
    while (_state == State::Head || _state == State::Body) {
        if (_state == State::Head) {
            // Empty lines before a request line are allowed and skipped.
            while (_buffer.startsWith("\r\n"))
                _buffer.remove(0, 2);
            const qsizetype end = _buffer.indexOf("\r\n\r\n");
            const qsizetype limit = _listener.limits().maxHeaderBytes;
            // Without a terminator the head is refused once the buffer exceeds the limit; with one
            // it is refused when the terminator starts past the limit, for example at 16385 with a
            // limit of 16384.
            if (end < 0 ? _buffer.size() > limit : end > limit) {
                _refuse(431, "The request headers are too large.");
                return;
            }
            if (end < 0)
                return;
            if (!_readHead(end))
                return;
            // Drops the head and its four terminator bytes, leaving the body at the front of the
            // buffer.
            _buffer.remove(0, end + 4);
            _state = State::Body;
            // 100 Continue is sent only if the client asked for it and the body is not already
            // fully buffered.
            if (_bodyLength > _buffer.size() &&
                listHolds(_request.header("Expect"), "100-continue"))
                _socket->write("HTTP/1.1 100 Continue\r\n\r\n");
        }
        if (_buffer.size() < _bodyLength)
            return;
        // _answer takes the body off the buffer; unless the reply is held, the state returns to
        // Head for the next request.
        _answer();
    }
}

bool HttpConnection::_readHead(qsizetype end) {
    // Lines are split on LF and a trailing CR is stripped, so bare LF line ends are accepted too.
    const QList<QByteArray> lines = _buffer.left(end).split('\n');
    const QList<QByteArray> start =
        lines.first().chopped(lines.first().endsWith('\r') ? 1 : 0).split(' ');
    // Exactly three single-space-separated parts; "GET /a b HTTP/1.1" or a doubled space yields a
    // different count and is refused.
    if (start.size() != 3 || !isToken(start[0]) || start[1].isEmpty()) {
        _refuse(400, "Malformed request line.");
        return false;
    }
    const QByteArray& version = start[2];
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        _refuse(505, "Only HTTP/1.0 and HTTP/1.1 are spoken here.");
        return false;
    }
    _request.method = start[0];
    _request.url = QUrl::fromEncoded(start[1], QUrl::StrictMode);
    // The path must be non-empty and begin with '/', so a target such as "*" is refused.
    if (!_request.url.isValid() || _request.url.path().isEmpty() ||
        !_request.url.path().startsWith(QLatin1Char('/'))) {
        _refuse(400, "Malformed request target.");
        return false;
    }
    // _request is reused across requests on this connection, so the previous request's headers and
    // body go first.
    _request.headers.clear();
    _request.body.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].chopped(lines[i].endsWith('\r') ? 1 : 0);
        const qsizetype colon = line.indexOf(':');
        // A line starting with a colon, or a name with a character outside the token set such as a
        // space before the colon, is refused.
        if (colon <= 0 || !isToken(QByteArrayView(line).first(colon))) {
            _refuse(400, "Malformed header line.");
            return false;
        }
        _request.headers.append({line.left(colon), line.mid(colon + 1).trimmed()});
    }

    const bool http11 = version == "HTTP/1.1";
    if (http11 && _request.header("Host").isEmpty()) {
        _refuse(400, "The request has no Host header.");
        return false;
    }
    const QByteArray connection = _request.header("Connection");
    // HTTP/1.1 keeps the connection unless "close" is listed; HTTP/1.0 closes it unless
    // "keep-alive" is listed.
    _keepAlive = http11 ? !listHolds(connection, "close") : listHolds(connection, "keep-alive");
    _isHead = _request.method == "HEAD";

    // Bodies are read by length only; a chunked body would have no bound known in advance.
    if (!_request.header("Transfer-Encoding").isEmpty()) {
        _refuse(501, "Request bodies must be sent with Content-Length.");
        return false;
    }
    _bodyLength = 0;
    QByteArray length;
    for (const auto& [key, value] : _request.headers) {
        if (key.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        // Repeated Content-Length headers must be byte-identical, so "5" and "05" conflict.
        if (!length.isNull() && value != length) {
            _refuse(400, "Conflicting Content-Length headers.");
            return false;
        }
        length = value;
    }
    if (!length.isNull()) {
        const QByteArray digits = length;
        // Only ASCII digits are accepted; "+5" and "-1" are refused.
        bool isNumber = !digits.isEmpty();
        for (char c : digits)
            isNumber = isNumber && c >= '0' && c <= '9';
        if (!isNumber) {
            _refuse(400, "Malformed Content-Length.");
            return false;
        }
        QByteArray significant = digits;
        // Leading zeros are stripped so that a padded value like "0000070000" is judged as
        // "70000", which is above the default 65536 and gets 413.
        while (significant.size() > 1 && significant.startsWith('0'))
            significant.remove(0, 1);
        const qsizetype limit = _listener.limits().maxBodyBytes;
        // The 12-digit check refuses huge values before toLongLong could overflow.
        if (significant.size() > 12 || significant.toLongLong() > limit) {
            _refuse(413, "The request body is too large.");
            return false;
        }
        _bodyLength = static_cast<qsizetype>(significant.toLongLong());
    }
    return true;
}

void HttpConnection::_answer() {
    _request.body = _buffer.left(_bodyLength);
    // Whatever follows the body stays in the buffer as the start of the next pipelined request.
    _buffer.remove(0, _bodyLength);
    _bodyLength = 0;
    HttpResponse response = _listener._answer(_request);
    // The body is cleared before the hold runs, so the hold sees the request without it.
    _request.body.clear();
    if (_listener._hold) {
        QPointer<HttpConnection> self(this);
        // The QPointer makes a late settlement harmless after the connection is gone; an unstored
        // result sends the listener's unstored reply, passed through the finisher, instead.
        const auto settled = [self, response](bool stored) {
            if (self)
                self->_send(stored ? response : self->_listener._finish(self->_listener._unstored));
        };
        if (_listener._hold(_request, settled)) {
            _state = State::Held;
            // A hold that never settles hits this deadline and the socket is aborted.
            _wait(_listener.limits().requestTimeout);
            return;
        }
    }
    _send(response);
}

void HttpConnection::_send(const HttpResponse& response) {
    const bool held = _state == State::Held;
    _state = State::Head;
    _write(response, _keepAlive, !_isHead);
    if (!_keepAlive) {
        _closeAfterWriting();
        return;
    }
    // A partly buffered next request is timed as a request; otherwise the idle deadline applies.
    _wait(_buffer.isEmpty() ? _listener.limits().idleTimeout : _listener.limits().requestTimeout);
    if (held) {
        // Requests that came in meanwhile are in the buffer or still unread.
        _process();
        if (_state != State::Closing && _socket->bytesAvailable() > 0)
            _read();
    }
}

void HttpConnection::_write(const HttpResponse& response, bool keepAlive, bool withBody) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' +
                      reasonPhrase(response.status) + "\r\n";
    if (!response.contentType.isEmpty())
        head += "Content-Type: " + response.contentType + "\r\n";
    // Content-Length always states the body's size, even for HEAD, where the body itself is not
    // written.
    head += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    for (const auto& [name, value] : response.headers)
        head += name + ": " + value + "\r\n";
    if (!keepAlive)
        head += "Connection: close\r\n";
    head += "\r\n";
    _socket->write(head);
    if (withBody)
        _socket->write(response.body);
}

void HttpConnection::_refuse(int status, const char* message) {
    HttpResponse response{status,
                          QByteArrayLiteral("application/json"),
                          QByteArrayLiteral("{\"error\":\"") + message + "\"}",
                          {}};
    // A refusal always closes the connection and carries its body, even for HEAD, after the
    // finisher has added its headers.
    _write(_listener._finish(std::move(response)), false, true);
    _closeAfterWriting();
}

void HttpConnection::_closeAfterWriting() {
    _state = State::Closing;
    _buffer.clear();
    // Squeezing releases the buffer's memory, since nothing more will be parsed.
    _buffer.squeeze();
    _wait(_listener.limits().idleTimeout);
    // Covers the case where all output was already flushed and no bytesWritten will follow.
    _endWhenSent();
    if (_socket->bytesAvailable() > 0)
        _read();
}

} // namespace keywell::service
