#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QUrl>

namespace keywell::service {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One request as the connection read it: the body is complete and within the listener's limit.
struct HttpRequest {
    QByteArray method; // as sent, e.g. "GET"
    QUrl url;          // the request target (path and query)
    HttpHeaders headers;
    QByteArray body;
    QHostAddress remoteAddress;
    QHostAddress localAddress;
    quint16 localPort = 0;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// One reply; the connection adds "Content-Length" and "Connection" itself.
struct HttpResponse {
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    HttpHeaders headers;
};

} // namespace keywell::service
