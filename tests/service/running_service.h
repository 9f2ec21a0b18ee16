#pragma once

#include "engine/clock.h"
#include "service/authn_service.h"
#include "service/maker_server.h"

#include <QHostAddress>
#include <QString>
#include <memory>

namespace keywell::test {

// The reference service in this process on a free 127.0.0.1 port, on its own manual clock.
struct RunningService {
    explicit RunningService(qint64 startMillis, QString stateFile = {}, QString dataDir = {},
                            QString ticketDatabase = {})
        : clock(startMillis), authn(service::AuthnConfig{stateFile, &clock}),
          tickets(std::move(ticketDatabase)) {
        QString error;
        loaded = authn.loadState(&error);
        listen(0, dataDir);
    }

    // Stops answering; the port is free until restart().
    void shutDown() { server.reset(); }
    // Listens again on the same port, as after a restart of the service.
    void restart() { listen(port, dataDir); }

    QString url() const { return origin; }
    QString pairLink(const QString& token) const {
        return url() + QStringLiteral("/authn/pair?t=") + token;
    }
    // A fresh pairing token for username.
    QString token(const QString& username) {
        return QString::fromStdString(
            authn.createPairingToken(username).body["token"].get<std::string>());
    }

    ManualClock clock;
    service::AuthnService authn;
    std::unique_ptr<service::MakerServer> server;
    quint16 port = 0;
    QString dataDir;
    QString tickets;
    QString origin; // stays when the service is shut down
    bool loaded = false;

private:
    void listen(quint16 wanted, const QString& folder) {
        dataDir = folder;
        server = std::make_unique<service::MakerServer>(
            authn, service::ServerOptions{folder, {}, {}, tickets});
        port = server->listen(QHostAddress::LocalHost, wanted);
        origin = server->publicUrl();
    }
};

} // namespace keywell::test
