/*
 * Routes each request that the HTTP listener hands over to the sign-in service, the help desk, the
 * placements reader, the data folder or the demo pages and their API, and turns each answer into
 * an HTTP response. The constructor gives the listener three callbacks: _route picks the handler,
 * a second stamps the Date and no-store headers on each response, and a hold lets the sign-in
 * paths wait on the service's storage, with a fallback reply built from AuthnService::unstored().
 * listen() fills in the public origin when none was configured, so pairing links built before it
 * would lack one.
 */
#include "service/maker_server.h"

#include "service/http_date_format.h"
#include "service/placement_files.h"
#include "service/qr_svg.h"
#include "service/request_json.h"
#include "service/static_files.h"

#include <QFile>
#include <QMimeDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

// This constant is both the Content-Type of every JSON reply and the value a demo POST's media
// type is compared with, so it must stay the bare lower-case type.
const QByteArray kJsonType = QByteArrayLiteral("application/json");

// The listener's second callback adds the Date and Cache-Control headers later, so the header list
// here starts empty.
HttpResponse json(const ApiReply& reply) {
    return {reply.status, kJsonType, QByteArray::fromStdString(reply.body.dump()), {}};
}

HttpResponse jsonError(int status, const char* message) {
    return json({status, Json{{"error", message}}});
}

// Gives an empty string both when the key is absent and when its value is not a string, so callers
// cannot tell a missing name from a number.
QString textField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

// Reads a page compiled into the Qt resources; a missing page yields an empty body, which _route
// still serves with status 200.
QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/maker-service/web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Page {
    const char* path;
    const char* resource;
    const char* type;
};

// The demo web sign-in's pages, and where a pairing link leads when it is opened in a browser
// instead of scanned.
constexpr Page kPages[] = {
    {"/", "index.html", "text/html; charset=utf-8"},
    {"/demo/", "index.html", "text/html; charset=utf-8"},
    {"/demo/pair.html", "pair.html", "text/html; charset=utf-8"},
    {"/demo/signin.html", "signin.html", "text/html; charset=utf-8"},
    {"/demo/demo.js", "demo.js", "text/javascript; charset=utf-8"},
    {"/demo/demo.css", "demo.css", "text/css; charset=utf-8"},
    {"/authn/pair", "scan.html", "text/html; charset=utf-8"},
};

// The media type of a "Content-Type" value, parameters dropped, in lower case.
QByteArray mediaType(const QByteArray& contentType) {
    // For example, "Application/JSON; charset=utf-8" gives "application/json", which matches
    // kJsonType.
    const qsizetype semicolon = contentType.indexOf(';');
    return (semicolon < 0 ? contentType : contentType.left(semicolon)).trimmed().toLower();
}

// The host part of a "Host" value ("name:port", "[v6]:port") and its port (0 when absent); an
// empty host when the value is malformed.
std::pair<QString, int> splitHost(const QByteArray& value) {
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // QUrl's strict authority parsing rejects stray characters and yields the host without IPv6
    // brackets: "[::1]:8787" gives {"::1", 8787}, and "Example.COM" gives {"example.com", 0}.
    url.setAuthority(QString::fromLatin1(value), QUrl::StrictMode);
    // Anything with user info ("a@host") is refused, because otherwise it would pass with the host
    // after the "@".
    if (!url.isValid() || !url.userInfo().isEmpty())
        return {};
    return {url.host().toLower(), url.port(0)};
}

} // namespace

MakerServer::MakerServer(AuthnService& authn, ServerOptions options, QObject* parent)
    : QObject(parent), _authn(authn), _options(std::move(options)),
      _help({_options.dataDir, _options.ticketDatabase, 20,
             [&authn] {
                 // The help desk reads the same clock as the sign-in service, so both see one
                 // time.
                 return authn.nowMillis();
             }}),
      _http([this](const HttpRequest& request) { return _route(request); },
            [this](HttpResponse& response) {
                // The Date header comes from the service's clock rather than from the system time.
                response.headers.append(
                    qMakePair(QByteArrayLiteral("Date"), formatHttpDate(_authn.nowMillis())));
                response.headers.append(
                    qMakePair(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")));
            },
            _options.limits) {
    // Replies about the sign-in state go out once what they tell is on disk.
    _http.setHold(
        [this](const HttpRequest& request, std::function<void(bool)> settled) {
            // Every other path returns false and is not held; for the two sign-in prefixes,
            // whenStored receives settled and its result decides.
            const QString path = request.url.path(QUrl::FullyDecoded);
            if (!path.startsWith(QLatin1String("/api/v1/authn/")) &&
                !path.startsWith(QLatin1String("/demo/api/")))
                return false;
            return _authn.whenStored(std::move(settled));
        },
        json(AuthnService::unstored()));
}

quint16 MakerServer::listen(const QHostAddress& address, quint16 port) {
    if (!_http.listen(address, port))
        return 0;
    // serverPort() gives the port actually bound, which differs from the argument when that was 0.
    const quint16 bound = _http.serverPort();
    _address = address;
    if (_options.publicUrl.isEmpty()) {
        QString host = address.toString();
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            host = QLatin1Char('[') + host + QLatin1Char(']');
        _options.publicUrl = QStringLiteral("http://%1:%2").arg(host).arg(bound);
    }
    return bound;
}

HttpResponse MakerServer::_route(const HttpRequest& request) {
    // The checks run in order and the first match answers; a known path with the wrong method
    // falls through to the 404 at the end, so GET /api/v1/authn/pair ends as "Not found."
    const QString path = request.url.path(QUrl::FullyDecoded);
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";

    // Device actions.
    if (post && path == QLatin1String("/api/v1/authn/pair"))
        return json(_authn.pair(request.body));
    if (post && path == QLatin1String("/api/v1/authn/pending"))
        return json(_authn.pending(request.body));
    if (post && path == QLatin1String("/api/v1/authn/respond"))
        return json(_authn.respond(request.body));
    if (post && path == QLatin1String("/api/v1/authn/unpair"))
        return json(_authn.unpair(request.body));

    // Help and support.
    if (get && path.startsWith(QLatin1String("/api/v1/help/app/")))
        return _help.topics(path.mid(QStringLiteral("/api/v1/help/app/").size()));
    if (post && path == QLatin1String("/api/v1/help/ask"))
        return _help.ask(request);
    if (post && path == QLatin1String("/api/v1/help/ticket"))
        return _help.ticket(request);
    if (get && (path == QLatin1String("/help/") || path == QLatin1String("/help")))
        return _help.centre();

    // The family layer's content.
    if (get && path == QLatin1String("/api/v1/apps/placements"))
        return placementsReply(_options.dataDir, _options.publicUrl, QUrlQuery(request.url));

    // The data folder.
    if ((get || request.method == "HEAD") && path.startsWith(QLatin1String("/static/")))
        return _staticFile(request);

    // The demo web sign-in: pages, then their API.
    if (get) {
        // Pages answer GET only; "/authn/pair" serves the scan page, which is where a pairing link
        // opened in a browser lands.
        for (const Page& page : kPages) {
            if (path == QLatin1String(page.path))
                return {200, page.type, resource(QLatin1String(page.resource)), {}};
        }
    }
    // The demo API is matched for every method; _demoApi checks the method of each action itself.
    if (path.startsWith(QLatin1String("/demo/api/")))
        return _demoApi(request, path.mid(QStringLiteral("/demo/api/").size()));

    return jsonError(404, "Not found.");
}

HttpResponse MakerServer::_staticFile(const HttpRequest& request) const {
    // The remainder is empty for "/static/" itself, which the index.html fallback below then
    // covers.
    const QString relative =
        request.url.path(QUrl::FullyDecoded).mid(QStringLiteral("/static/").size());
    auto path = resolveStaticFile(_options.dataDir, relative);
    // A folder's address ("/static/<web>/", a family app's page) serves its index.html.
    if (!path && (relative.isEmpty() || relative.endsWith(QLatin1Char('/'))))
        path = resolveStaticFile(_options.dataDir, relative + QStringLiteral("index.html"));
    if (!path)
        return jsonError(404, "No such file.");
    QFile file(*path);
    // The file can still disappear or be unreadable between resolving it and opening it.
    if (!file.open(QIODevice::ReadOnly))
        return jsonError(404, "No such file.");
    // The media type comes from QMimeDatabase, and the whole file is read into memory as the body.
    return {200, QMimeDatabase().mimeTypeForFile(*path).name().toUtf8(), file.readAll(), {}};
}

bool MakerServer::_addressedToUs(const HttpRequest& request) const {
    // A Host header with no port is accepted; one that names a port must name the port the
    // connection arrived on.
    const auto [host, port] = splitHost(request.header("Host"));
    if (host.isEmpty() || (port != 0 && port != request.localPort))
        return false;
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress named(host);
    // An IP literal must be the address the connection arrived on or the address listen() was
    // given.
    if (!named.isNull())
        return named.isEqual(request.localAddress) || named.isEqual(_address);
    // Any other name must equal the public URL's host, so a name that merely resolves to this
    // machine is refused.
    return host == QUrl(_options.publicUrl).host().toLower();
}

HttpResponse MakerServer::_demoApi(const HttpRequest& request, const QString& action) {
    // The caller's address is checked first, then the Host header, then the body type, and each
    // failure gives its own 403 or 415.
    if (!request.remoteAddress.isLoopback())
        return jsonError(403, "The demo API answers this machine only.");
    if (!_addressedToUs(request))
        return jsonError(403, "The demo API answers requests addressed to this service only.");
    const bool post = request.method == "POST";
    // Only POSTs are checked, since the status GET carries no body.
    if (post && mediaType(request.header("Content-Type")) != kJsonType)
        return jsonError(415, "The demo API takes application/json only.");

    if (post && action == QLatin1String("pairing")) {
        const auto body = parseRequestObject(request.body);
        // A body that is not a JSON object gives an empty username, and createPairingToken decides
        // what to do with it.
        const QString username = body ? textField(*body, "username") : QString();
        ApiReply reply = _authn.createPairingToken(username);
        if (reply.status == 200) {
            const QString token = QString::fromStdString(reply.body["token"].get<std::string>());
            QUrl link(_options.publicUrl + QStringLiteral("/authn/pair"));
            QUrlQuery query;
            query.addQueryItem(QStringLiteral("t"),
                               QString::fromLatin1(QUrl::toPercentEncoding(token)));
            link.setQuery(query);
            const QString text = link.toString(QUrl::FullyEncoded);
            reply.body["link"] = text.toStdString();
            // When the link does not fit in a QR code, qr_svg becomes an empty string while the
            // link is still returned.
            reply.body["qr_svg"] = qrSvg(text).value_or(QByteArray()).toStdString();
        }
        return json(reply);
    }
    if (post && action == QLatin1String("signin")) {
        const auto body = parseRequestObject(request.body);
        if (!body)
            return jsonError(400, "The request body must be a JSON object.");
        // The page sends its browser's agent; a client that leaves it out is described by its
        // own "User-Agent" header.
        QString agent = textField(*body, "agent");
        if (agent.isEmpty())
            agent = QString::fromUtf8(request.header("User-Agent"));
        return json(_authn.startSignIn(textField(*body, "username"), agent,
                                       request.remoteAddress.toString()));
    }
    const QString statusPrefix = QStringLiteral("signin/");
    // "signin/abc" asks for the status of "abc"; "signin/" and "signin/a/b" fall through to the
    // 404.
    if (request.method == "GET" && action.startsWith(statusPrefix) &&
        action.size() > statusPrefix.size() && !action.mid(statusPrefix.size()).contains('/'))
        return json(_authn.signInStatus(action.mid(statusPrefix.size())));
    return jsonError(404, "Not found.");
}

} // namespace keywell::service
