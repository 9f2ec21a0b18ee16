#pragma once

#include "service/authn_service.h"
#include "service/help_desk.h"
#include "service/http_listener.h"

#include <QHostAddress>
#include <QObject>
#include <QString>

namespace keywell::service {

struct ServerOptions {
    QString dataDir;   // served under "/static/"; empty: nothing is
    QString publicUrl; // origin put into pairing links; empty: http://<listen address>:<port>
    HttpLimits limits = {};
    QString ticketDatabase; // support tickets (SQLite); empty: kept in memory for this run
};

// The HTTP face of the reference service: the "/api/v1/authn/" actions, help and support
// ("/api/v1/help/", "/help/"), placements, the static files of the data folder, and the demo web
// sign-in (pages under "/demo/", their API under "/demo/api/"). Every reply carries a "Date" header
// from the service's clock. The demo API creates tokens and sign-ins for any name, so it answers
// only requests from this machine that are addressed to this service by name (against DNS
// rebinding) and whose POSTs are JSON (which a form on another site cannot send without a
// preflight, and preflights are not answered).
class MakerServer final : public QObject {
    Q_OBJECT

public:
    MakerServer(AuthnService& authn, ServerOptions options, QObject* parent = nullptr);

    // Listens on address:port (0: any free port); the port, or 0 on failure.
    quint16 listen(const QHostAddress& address, quint16 port);
    QString publicUrl() const { return _options.publicUrl; }
    const HelpDesk& help() const { return _help; }

private:
    HttpResponse _route(const HttpRequest& request);
    HttpResponse _staticFile(const HttpRequest& request) const;
    HttpResponse _demoApi(const HttpRequest& request, const QString& path);
    bool _addressedToUs(const HttpRequest& request) const;

    AuthnService& _authn;
    ServerOptions _options;
    QHostAddress _address;
    HelpDesk _help;
    HttpListener _http;
};

} // namespace keywell::service
