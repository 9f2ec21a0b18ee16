/*
 * Serves the help desk over HTTP. It lists an app's help topics from a JSON file under the data
 * directory, answers a free-text question by ranking those topics on the question's words, stores
 * support tickets in a SQLite table, and renders an HTML page of the authenticator topics. Topics
 * are read from disk again on every request through _topics, and nothing is cached. ask and ticket
 * share one per-client sliding-window limit kept in _recent. Tickets are stored only when the
 * constructor managed to open the database; otherwise ticket answers 503 and ticketCount gives 0.
 */
#include "service/help_desk.h"

#include "family/core/help_document.h"
#include "service/request_json.h"
#include "service/sqlite_file.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

// A request counts against its client for this long; one made 60000 ms ago or earlier no longer
// counts.
constexpr qint64 windowMillis = 60'000;
// ask gives at most this many topics as sources: the first supplies the answer and the rest go
// under "See also".
constexpr int maxSources = 3;
// These limits apply to the trimmed ticket fields and are measured in UTF-16 code units, as
// QString::size counts them.
constexpr qsizetype maxName = 200;
constexpr qsizetype maxContact = 200;
constexpr qsizetype maxMessage = 8000;

// Dumps body as the JSON payload and leaves the response's fourth member empty.
HttpResponse reply(int status, const Json& body) {
    return {
        status, QByteArrayLiteral("application/json"), QByteArray::fromStdString(body.dump()), {}};
}

// Gives an empty string when the key is absent or its value is not a string, so a number under the
// key also reads as empty.
QString text(const Json& object, const char* key) {
    const auto found = object.find(key);
    return found != object.end() && found->is_string()
               ? QString::fromStdString(found->get<std::string>())
               : QString();
}

// Elements that are not strings are skipped, so ["a", 1, "b"] gives "a" and "b"; a missing key or
// a non-array gives an empty list.
QStringList texts(const Json& object, const char* key) {
    QStringList list;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_array())
        return list;
    for (const Json& element : *found) {
        if (element.is_string())
            list.append(QString::fromStdString(element.get<std::string>()));
    }
    return list;
}

// Accepts 1 to 40 ASCII letters, digits, underscores or hyphens, so an app name built into a file
// path cannot hold a slash or a dot.
bool plainName(const QString& name) {
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_-]{1,40}$"));
    return pattern.match(name).hasMatch();
}

// Words of a question worth matching: letters and digits, three or more, lower case.
QStringList words(const QString& question) {
    // Splits on runs of anything that is not a letter, number or mark, so "don't-sync" gives
    // "don", "t" and "sync", and only "don" and "sync" are kept.
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}\\p{M}]+"));
    static const QStringList common = {"the",  "and",  "how", "what", "can", "does", "for", "with",
                                       "this", "that", "app", "my",   "you", "your", "are", "why"};
    QStringList result;
    for (const QString& word : question.toLower().split(separators, Qt::SkipEmptyParts)) {
        // Repeated words are kept once, so saying a word twice does not score a topic twice.
        if (word.size() >= 3 && !common.contains(word) && !result.contains(word))
            result.append(word);
    }
    return result;
}

// Topics are matched by substring against this lowercased text, so "sync" also hits "syncing".
QString searchable(const Json& topic) {
    QStringList parts{text(topic, "title"), text(topic, "summary"), text(topic, "purpose")};
    parts += texts(topic, "steps");
    parts += texts(topic, "flow");
    parts += texts(topic, "tips");
    parts += texts(topic, "tags");
    return parts.join(QLatin1Char(' ')).toLower();
}

} // namespace

HelpDesk::HelpDesk(Options options)
    : _options(std::move(options)),
      _connection(QStringLiteral("help-desk-") +
                  QUuid::createUuid().toString(QUuid::WithoutBraces)) {
    // Without an injected clock, the wall clock is used.
    if (!_options.nowMillis)
        _options.nowMillis = [] {
            return QDateTime::currentMSecsSinceEpoch();
        };
    // A failed open is remembered here; ticket and ticketCount check it instead of reopening.
    _databaseReady = _openDatabase();
}

HelpDesk::~HelpDesk() {
    closeSqliteFile(_connection);
}

bool HelpDesk::_openDatabase() {
    // Every commit reaches the disk before the answer goes out.
    QString error;
    if (!openSqliteFile(_connection, _options.database, &error))
        return false;
    QSqlQuery query(QSqlDatabase::database(_connection));
    // IF NOT EXISTS keeps an existing table and its rows. The ticket column is UNIQUE, so a
    // repeated ticket number makes the insert fail.
    return query.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS tickets ("
                                     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
                                     " ticket TEXT NOT NULL UNIQUE,"
                                     " app TEXT NOT NULL,"
                                     " name TEXT NOT NULL,"
                                     " contact TEXT NOT NULL,"
                                     " message TEXT NOT NULL,"
                                     " client TEXT NOT NULL,"
                                     " created INTEGER NOT NULL)"));
}

QList<Json> HelpDesk::_topics(const QString& app) const {
    QList<Json> topics;
    // An empty list comes back when there is no data directory, when the app name is not plain, or
    // when the file cannot be opened.
    if (_options.dataDir.isEmpty() || !plainName(app))
        return topics;
    QFile file(
        QDir(_options.dataDir).filePath(QStringLiteral("help/") + app + QStringLiteral(".json")));
    if (!file.open(QIODevice::ReadOnly))
        return topics;
    // At most 1 MiB (1 << 20 bytes) is read; a larger file reaches the decoder cut at that size.
    const QByteArray bytes = file.read(1 << 20);
    return decodeOrderedHelpTopics(std::string_view(bytes.constData(), size_t(bytes.size())));
}

HttpResponse HelpDesk::topics(const QString& app) const {
    // A badly formed name gets 404, but a plain name whose file is missing gets 200 with an empty
    // list.
    if (!plainName(app))
        return reply(404, Json{{"error", "No such app."}});
    Json list = Json::array();
    for (const Json& topic : _topics(app))
        list.push_back(topic);
    return reply(200, Json{{"topics", list}});
}

bool HelpDesk::_allow(const QString& client) {
    const qint64 now = _options.nowMillis();
    // operator[] creates an empty entry for a client seen for the first time.
    QList<qint64>& times = _recent[client];
    // Drops times at least one window old. With requestsPerMinute 5 and requests at 0, 10, 20, 30
    // and 40 s, a request at 50 s is refused; at 60 s the one from 0 s drops out and the request
    // is allowed.
    times.erase(std::remove_if(times.begin(), times.end(),
                               [now](qint64 at) { return now - at >= windowMillis; }),
                times.end());
    // A refused request is not recorded, so retrying does not push back when the client may ask
    // again.
    if (times.size() >= _options.requestsPerMinute)
        return false;
    times.append(now);
    // Clients that went quiet are forgotten, so the table stays small.
    if (_recent.size() > 4096) {
        for (auto it = _recent.begin(); it != _recent.end();)
            it = it->isEmpty() || now - it->constLast() >= windowMillis ? _recent.erase(it)
                                                                        : std::next(it);
    }
    return true;
}

HttpResponse HelpDesk::ask(const HttpRequest& request) {
    // Clients are told apart only by their remote address.
    if (!_allow(request.remoteAddress.toString()))
        return reply(429, Json{{"error", "Too many requests."}});
    const auto body = parseRequestObject(request.body);
    if (!body)
        return reply(400, Json{{"error", "The request body must be a JSON object."}});
    const QString question = text(*body, "question").trimmed();
    if (question.isEmpty())
        return reply(400, Json{{"error", "Ask a question."}});
    // A missing or empty app means the authenticator. Unlike ticket, the name is not trimmed here.
    const QString app =
        text(*body, "app").isEmpty() ? QStringLiteral("authenticator") : text(*body, "app");

    // Topics ranked by how many words of the question they hold.
    const QStringList asked = words(question);
    QList<std::pair<int, Json>> ranked;
    for (const Json& topic : _topics(app)) {
        const QString haystack = searchable(topic);
        // The score counts the distinct question words found in the topic, so "reset phone sync"
        // against a topic holding "phone" and "syncing" scores 2.
        const int score =
            int(std::count_if(asked.begin(), asked.end(),
                              [&haystack](const QString& w) { return haystack.contains(w); }));
        if (score > 0)
            ranked.append(std::make_pair(score, topic));
    }
    // Sorts by score from high to low; the stable sort keeps the file's order among equal scores.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first > b.first; });
    if (ranked.size() > maxSources)
        ranked.resize(maxSources);

    Json sources = Json::array();
    for (const auto& [score, topic] : ranked)
        sources.push_back(Json{{"id", text(topic, "id").toStdString()},
                               {"title", text(topic, "title").toStdString()}});
    QString answer;
    if (ranked.isEmpty()) {
        answer = QStringLiteral("I could not find this in the help topics. Try other words, or "
                                "use Contact support to write to us.");
    } else {
        const Json& best = ranked.constFirst().second;
        // The answer uses the best topic's bold title, its summary and, when it has steps, its
        // first step.
        answer = QStringLiteral("**%1**: %2").arg(text(best, "title"), text(best, "summary"));
        const QStringList steps = texts(best, "steps");
        if (!steps.isEmpty())
            answer += QStringLiteral(" First step: ") + steps.constFirst();
        if (ranked.size() > 1) {
            QStringList others;
            // Starts at 1 because the best topic already gave the answer.
            for (qsizetype i = 1; i < ranked.size(); ++i)
                others.append(QStringLiteral("**") + text(ranked.at(i).second, "title") +
                              QStringLiteral("**"));
            answer += QStringLiteral(" See also: ") + others.join(QStringLiteral(", ")) +
                      QLatin1Char('.');
        }
    }
    return reply(200, Json{{"answer", answer.toStdString()}, {"sources", sources}});
}

HttpResponse HelpDesk::ticket(const HttpRequest& request) {
    if (!_allow(request.remoteAddress.toString()))
        return reply(429, Json{{"ok", false}, {"error", "Too many requests."}});
    const auto body = parseRequestObject(request.body);
    if (!body)
        return reply(400,
                     Json{{"ok", false}, {"error", "The request body must be a JSON object."}});
    // Unlike ask, a ticket must name its app; there is no default.
    const QString app = text(*body, "app").trimmed();
    const QString name = text(*body, "name").trimmed();
    const QString contact = text(*body, "contact").trimmed();
    const QString message = text(*body, "message").trimmed();
    if (!plainName(app))
        return reply(400, Json{{"ok", false}, {"error", "Name the app."}});
    if (contact.isEmpty() || message.isEmpty())
        return reply(400, Json{{"ok", false},
                               {"error", "A ticket needs a message and a phone number or email."}});
    // name may be empty; only its length is checked.
    if (name.size() > maxName || contact.size() > maxContact || message.size() > maxMessage)
        return reply(400, Json{{"ok", false}, {"error", "The ticket is too long."}});
    if (!_databaseReady)
        return reply(503, Json{{"ok", false}, {"error", "Tickets cannot be stored now."}});

    QSqlDatabase database = QSqlDatabase::database(_connection);
    // Builds "T-" and the first 10 of the 32 hex digits of a random UUID, upper-cased. A collision
    // with an existing ticket fails the UNIQUE insert and answers 503.
    const QString number =
        QStringLiteral("T-") + QUuid::createUuid().toString(QUuid::Id128).left(10).toUpper();
    // With the transaction, a failed insert or commit is rolled back, so no partial row stays.
    if (!database.transaction())
        return reply(503, Json{{"ok", false}, {"error", "Tickets cannot be stored now."}});
    QSqlQuery insert(database);
    insert.prepare(QStringLiteral("INSERT INTO tickets (ticket, app, name, contact, message,"
                                  " client, created) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    for (const QVariant& value :
         {QVariant(number), QVariant(app), QVariant(name), QVariant(contact), QVariant(message),
          QVariant(request.remoteAddress.toString()), QVariant(_options.nowMillis())})
        insert.addBindValue(value);
    if (!insert.exec() || !database.commit()) {
        database.rollback();
        return reply(503, Json{{"ok", false}, {"error", "Tickets cannot be stored now."}});
    }
    return reply(200, Json{{"ok", true}, {"ticket_id", number.toStdString()}});
}

int HelpDesk::ticketCount() const {
    if (!_databaseReady)
        return 0;
    QSqlQuery count(QSqlDatabase::database(_connection));
    // A failed query gives 0, just as an empty table does.
    if (!count.exec(QStringLiteral("SELECT COUNT(*) FROM tickets")) || !count.next())
        return 0;
    return count.value(0).toInt();
}

HttpResponse HelpDesk::centre() const {
    // Every text taken from a topic passes through this before it goes into the page.
    const auto escape = [](const QString& value) {
        return value.toHtmlEscaped();
    };
    QString page = QStringLiteral(
        "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
        "<title>TAVERO Authenticator help</title><style>"
        "body{font-family:system-ui,sans-serif;max-width:46rem;margin:2rem auto;padding:0 1rem;"
        "background:#070a12;color:#e7ecfa;line-height:1.5}"
        "a{color:#38bdf8}section{background:#0e1424;border:1px solid #26324d;border-radius:14px;"
        "padding:1rem 1.25rem;margin:1rem 0}h2{margin:.2rem 0}.summary{color:#93a0be}"
        "h3{color:#38bdf8;font-size:1rem;margin-bottom:.2rem}</style></head><body>"
        "<h1>&#x1F6DF; TAVERO Authenticator help</h1><nav><ul>");
    // The page shows only the authenticator's topics, in file order, with a link list whose
    // anchors match the section ids below.
    const QList<Json> list = _topics(QStringLiteral("authenticator"));
    for (const Json& topic : list)
        page += QStringLiteral("<li><a href=\"#%1\">%2</a></li>")
                    .arg(escape(text(topic, "id")), escape(text(topic, "title")));
    page += QStringLiteral("</ul></nav>");
    // Gives an empty string for no items, so a topic without steps, flow or tips gets no empty
    // heading; numbered selects an ol, otherwise a ul.
    const auto listing = [&escape](const QString& heading, const QStringList& items,
                                   bool numbered) {
        if (items.isEmpty())
            return QString();
        QString html = QStringLiteral("<h3>%1</h3><%2>").arg(heading, numbered ? "ol" : "ul");
        for (const QString& item : items)
            html += QStringLiteral("<li>") + escape(item) + QStringLiteral("</li>");
        return html + QStringLiteral("</%1>").arg(numbered ? "ol" : "ul");
    };
    for (const Json& topic : list) {
        QString icon = text(topic, "icon");
        // A topic without an icon gets a default one.
        if (icon.isEmpty())
            icon = QStringLiteral("\U0001F4D8");
        page += QStringLiteral("<section id=\"%1\"><h2>%2 %3</h2><p class=\"summary\">%4</p>")
                    .arg(escape(text(topic, "id")), escape(icon), escape(text(topic, "title")),
                         escape(text(topic, "summary")));
        if (!text(topic, "purpose").isEmpty())
            page += QStringLiteral("<p>") + escape(text(topic, "purpose")) + QStringLiteral("</p>");
        page += listing(QStringLiteral("Steps"), texts(topic, "steps"), true);
        page += listing(QStringLiteral("How it works"), texts(topic, "flow"), false);
        page += listing(QStringLiteral("Tips"), texts(topic, "tips"), false);
        page += QStringLiteral("</section>");
    }
    // With no topics, the page still has its heading and an empty link list, followed by this
    // line.
    if (list.isEmpty())
        page += QStringLiteral("<p>No help topics yet.</p>");
    page += QStringLiteral("</body></html>");
    return {200, QByteArrayLiteral("text/html; charset=utf-8"), page.toUtf8(), {}};
}

} // namespace keywell::service
