#pragma once

#include "service/authn_service.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QObject>
#include <QString>

namespace keywell::service {

struct ServerOptions {
    QString dataDir;   // served under "/static/"; empty: nothing is
    QString publicUrl; // origin put into pairing links; empty: http://<listen address>:<port>
};

// The HTTP face of the reference service: the "/api/v1/authn/" actions, the static files of the
// data folder, and the demo web sign-in (pages under "/demo/", their loopback-only API under
// "/demo/api/"). Every reply carries a "Date" header from the service's clock.
class MakerServer final : public QObject {
    Q_OBJECT

public:
    MakerServer(AuthnService& authn, ServerOptions options, QObject* parent = nullptr);

    // Listens on address:port (0: any free port); the port, or 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);
    QString publicUrl() const { return _options.publicUrl; }

private:
    void _addRoutes();
    QHttpServerResponse _json(const ApiReply& reply) const;

    AuthnService& _authn;
    ServerOptions _options;
    QHttpServer _http;
};

} // namespace keywell::service
