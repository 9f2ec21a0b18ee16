#pragma once

#include "service/http_message.h"

#include <QTcpServer>
#include <chrono>
#include <functional>

class QTimer;

namespace keywell::service {

// What one listener allows a client, so that no client (or many) can take its memory, its
// descriptors or its time.
struct HttpLimits {
    qsizetype maxHeaderBytes = 16 * 1024; // request line and headers together
    qsizetype maxBodyBytes = 64 * 1024;   // a larger "Content-Length" is refused with 413
    // Open connections; further clients are closed at once. Lowered to what the process's
    // descriptor limit leaves room for.
    int maxConnections = 256;
    std::chrono::milliseconds idleTimeout{15'000};    // between requests on one connection
    std::chrono::milliseconds requestTimeout{30'000}; // from a request's first byte to its end
    std::chrono::milliseconds acceptPause{200};       // after the system refuses a new descriptor
};

// A small HTTP/1.1 server: reads each request within the limits (bodies only by
// "Content-Length"), hands it to the handler, writes the reply, and keeps the connection for the
// next request unless the client closes it. Runs on the thread that made it.
class HttpListener final : public QTcpServer {
    Q_OBJECT

public:
    using Handler = std::function<HttpResponse(const HttpRequest&)>;
    // Adds what every reply carries, the listener's own refusals included.
    using Finisher = std::function<void(HttpResponse&)>;

    // Holds a reply until what it tells is on disk: true when it will call settled(stored)
    // later; the reply then goes out, or the unstored reply in its place. Later requests on the
    // same connection wait for it.
    using Hold = std::function<bool(const HttpRequest&, std::function<void(bool stored)> settled)>;

    HttpListener(Handler handler, Finisher finisher, HttpLimits limits, QObject* parent = nullptr);
    ~HttpListener() override;

    void setHold(Hold hold, HttpResponse unstored);

    const HttpLimits& limits() const { return _limits; }
    int openConnections() const { return _open; }

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class HttpConnection;
    HttpResponse _answer(const HttpRequest& request) const;
    HttpResponse _finish(HttpResponse response) const;
    void _closed();

    Handler _handler;
    Finisher _finisher;
    Hold _hold;
    HttpResponse _unstored;
    HttpLimits _limits;
    int _maxConnections;
    int _open = 0;
    QTimer* _resumeTimer;
};

} // namespace keywell::service
