#pragma once

#include "service/http_message.h"

#include <QHash>
#include <QList>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace keywell::service {

// Help and support of the reference service: the topics of the data folder's
// "help/<app>.json", questions answered from those topics, support tickets kept in SQLite (one
// transaction per ticket, committed before the answer, so an accepted ticket survives a crash),
// and the help centre page at "/help/". Questions and tickets are limited per client address.
class HelpDesk {
public:
    struct Options {
        QString dataDir;
        // The tickets' database file; empty: kept in memory for this run only.
        QString database;
        // Questions and tickets together, per client address and minute.
        int requestsPerMinute = 20;
        std::function<qint64()> nowMillis;
    };

    explicit HelpDesk(Options options);
    ~HelpDesk();
    HelpDesk(const HelpDesk&) = delete;
    HelpDesk& operator=(const HelpDesk&) = delete;

    // GET "/api/v1/help/app/<app>": {"topics": [...]}.
    HttpResponse topics(const QString& app) const;
    // POST "/api/v1/help/ask": {"answer", "sources"}.
    HttpResponse ask(const HttpRequest& request);
    // POST "/api/v1/help/ticket": {"ok": true, "ticket_id"}.
    HttpResponse ticket(const HttpRequest& request);
    // GET "/help/": the topics as a readable page.
    HttpResponse centre() const;

    // Tickets stored so far (tests and the service's own checks).
    int ticketCount() const;

private:
    QList<nlohmann::ordered_json> _topics(const QString& app) const;
    bool _allow(const QString& client);
    bool _openDatabase();

    Options _options;
    QString _connection;
    bool _databaseReady = false;
    QHash<QString, QList<qint64>> _recent;
};

} // namespace keywell::service
