#pragma once

#include "service/http_message.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

class QTcpSocket;

namespace keywell::service {

class HttpListener;

// One client connection of an HttpListener: reads requests one after another within the
// listener's limits, answers each through its handler, and closes on a fault, a time-out or the
// client's wish. Deletes itself (and its socket) when the connection ends.
class HttpConnection final : public QObject {
    Q_OBJECT

public:
    HttpConnection(QTcpSocket* socket, HttpListener& listener);
    ~HttpConnection() override;

private:
    // Held: the reply to the last request waits for the listener's hold to settle.
    enum class State { Head, Body, Held, Closing };

    void _read();
    void _process();
    // Parses the request line and headers in _buffer[0, end); false after refusing the request.
    bool _readHead(qsizetype end);
    void _answer();
    // Writes the reply to the current request and goes on with the next one.
    void _send(const HttpResponse& response);
    void _write(const HttpResponse& response, bool keepAlive, bool withBody);
    // Answers with an error and closes: the rest of what the client sends is not read.
    void _refuse(int status, const char* message);
    void _closeAfterWriting();
    void _endWhenSent();
    void _wait(std::chrono::milliseconds timeout);

    QTcpSocket* _socket;
    HttpListener& _listener;
    QTimer _timer;
    State _state = State::Head;
    QByteArray _buffer;
    HttpRequest _request;
    qsizetype _bodyLength = 0;
    bool _keepAlive = true;
    bool _isHead = false;
    qsizetype _discarded = 0;
    bool _halfClosed = false;
};

} // namespace keywell::service
