#include "service/http_listener.h"

#include "service/http_connection.h"

#include <QTcpSocket>
#include <QTimer>
#include <algorithm>

#ifdef Q_OS_UNIX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace keywell::service {

namespace {

// Connections beyond what the process's descriptor limit leaves room for (with some kept for
// files, the listening socket and the state file) are refused like those beyond the cap, so the
// system never runs out of descriptors on our account.
int connectionCap(int wanted) {
#ifdef Q_OS_UNIX
    constexpr rlim_t kept = 32;
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const rlim_t room = limit.rlim_cur > kept * 2 ? limit.rlim_cur - kept : limit.rlim_cur / 2;
        return static_cast<int>(std::min<rlim_t>(static_cast<rlim_t>(wanted), room));
    }
#endif
    return wanted;
}

} // namespace

HttpListener::HttpListener(Handler handler, Finisher finisher, HttpLimits limits, QObject* parent)
    : QTcpServer(parent), _handler(std::move(handler)), _finisher(std::move(finisher)),
      _limits(limits), _maxConnections(connectionCap(limits.maxConnections)),
      _resumeTimer(new QTimer(this)) {
    // When the system has no descriptor left for a new client, Qt stops accepting and says so;
    // accepting resumes a little later instead of retrying at once in a busy loop.
    _resumeTimer->setSingleShot(true);
    connect(_resumeTimer, &QTimer::timeout, this, &QTcpServer::resumeAccepting);
    connect(this, &QTcpServer::acceptError, this,
            [this](QAbstractSocket::SocketError) { _resumeTimer->start(_limits.acceptPause); });
}

void HttpListener::setHold(Hold hold, HttpResponse unstored) {
    _hold = std::move(hold);
    _unstored = std::move(unstored);
}

HttpListener::~HttpListener() {
    // Connections are children; they report their end to a listener that is still whole.
    const auto connections = findChildren<HttpConnection*>(Qt::FindDirectChildrenOnly);
    for (HttpConnection* connection : connections)
        delete connection;
}

void HttpListener::incomingConnection(qintptr descriptor) {
    if (_open >= _maxConnections) {
        // Refused at once: the client sees the connection close, nothing is kept for it.
#ifdef Q_OS_UNIX
        ::close(static_cast<int>(descriptor));
#else
        QTcpSocket refused;
        refused.setSocketDescriptor(descriptor);
        refused.abort();
#endif
        return;
    }
    auto* socket = new QTcpSocket;
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
#ifdef Q_OS_UNIX
        ::close(static_cast<int>(descriptor));
#endif
        return;
    }
    ++_open;
    new HttpConnection(socket, *this);
}

HttpResponse HttpListener::_answer(const HttpRequest& request) const {
    return _finish(_handler(request));
}

HttpResponse HttpListener::_finish(HttpResponse response) const {
    if (_finisher)
        _finisher(response);
    return response;
}

void HttpListener::_closed() {
    --_open;
}

} // namespace keywell::service
