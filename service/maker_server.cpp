#include "service/maker_server.h"

#include "service/http_date_format.h"
#include "service/qr_svg.h"
#include "service/static_files.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMimeDatabase>
#include <QUrl>
#include <QUrlQuery>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;
using Method = QHttpServerRequest::Method;
using Status = QHttpServerResponder::StatusCode;

QHttpServerResponse bytes(const QByteArray& mimeType, const QByteArray& data,
                          Status status = Status::Ok) {
    return QHttpServerResponse(mimeType, data, status);
}

// The demo's own API creates tokens and sign-ins for any name: only this machine may use it.
bool fromThisMachine(const QHttpServerRequest& request) {
    return request.remoteAddress().isLoopback();
}

std::optional<Json> jsonBody(const QHttpServerRequest& request) {
    const QByteArray body = request.body();
    auto json = Json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

QString textField(const Json& object, const char* key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>())
                                                 : QString();
}

QByteArray resource(const QString& name) {
    QFile file(QStringLiteral(":/maker-service/web/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

MakerServer::MakerServer(AuthnService& authn, ServerOptions options, QObject* parent)
    : QObject(parent), _authn(authn), _options(std::move(options)) {
    _addRoutes();
}

quint16 MakerServer::listen(const QHostAddress& address, quint16 port) {
    const quint16 bound = _http.listen(address, port);
    if (bound != 0 && _options.publicUrl.isEmpty()) {
        QString host = address.toString();
        if (address.protocol() == QAbstractSocket::IPv6Protocol)
            host = QLatin1Char('[') + host + QLatin1Char(']');
        _options.publicUrl = QStringLiteral("http://%1:%2").arg(host).arg(bound);
    }
    return bound;
}

QHttpServerResponse MakerServer::_json(const ApiReply& reply) const {
    return bytes(QByteArrayLiteral("application/json"),
                 QByteArray::fromStdString(reply.body.dump()), static_cast<Status>(reply.status));
}

void MakerServer::_addRoutes() {
    // Device actions.
    _http.route("/api/v1/authn/pair", Method::Post, [this](const QHttpServerRequest& request) {
        return _json(_authn.pair(request.body()));
    });
    _http.route("/api/v1/authn/pending", Method::Post, [this](const QHttpServerRequest& request) {
        return _json(_authn.pending(request.body()));
    });
    _http.route("/api/v1/authn/respond", Method::Post, [this](const QHttpServerRequest& request) {
        return _json(_authn.respond(request.body()));
    });
    _http.route("/api/v1/authn/unpair", Method::Post, [this](const QHttpServerRequest& request) {
        return _json(_authn.unpair(request.body()));
    });

    // The data folder.
    _http.route(
        "/static/<arg>", Method::Get | Method::Head,
        [this](const QUrl&, const QHttpServerRequest& request) {
            const QString relative =
                request.url().path(QUrl::FullyDecoded).mid(QStringLiteral("/static/").size());
            const auto path = resolveStaticFile(_options.dataDir, relative);
            if (!path)
                return _json({404, Json{{"error", "No such file."}}});
            QFile file(*path);
            if (!file.open(QIODevice::ReadOnly))
                return _json({404, Json{{"error", "No such file."}}});
            const QByteArray type = QMimeDatabase().mimeTypeForFile(*path).name().toUtf8();
            return bytes(type, file.readAll());
        });

    // The demo web sign-in: pages, then their API.
    const auto page = [](const char* name, const char* type) {
        return [name, type] {
            return bytes(type, resource(QLatin1String(name)));
        };
    };
    _http.route("/", Method::Get, page("index.html", "text/html; charset=utf-8"));
    _http.route("/demo/", Method::Get, page("index.html", "text/html; charset=utf-8"));
    _http.route("/demo/pair.html", Method::Get, page("pair.html", "text/html; charset=utf-8"));
    _http.route("/demo/signin.html", Method::Get, page("signin.html", "text/html; charset=utf-8"));
    _http.route("/demo/demo.js", Method::Get, page("demo.js", "text/javascript; charset=utf-8"));
    _http.route("/demo/demo.css", Method::Get, page("demo.css", "text/css; charset=utf-8"));
    // Where a pairing link leads when it is opened in a browser instead of scanned.
    _http.route("/authn/pair", Method::Get, page("scan.html", "text/html; charset=utf-8"));

    _http.route("/demo/api/pairing", Method::Post, [this](const QHttpServerRequest& request) {
        if (!fromThisMachine(request))
            return _json({403, Json{{"error", "The demo API answers this machine only."}}});
        const auto body = jsonBody(request);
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
            reply.body["qr_svg"] = qrSvg(text).value_or(QByteArray()).toStdString();
        }
        return _json(reply);
    });
    _http.route("/demo/api/signin", Method::Post, [this](const QHttpServerRequest& request) {
        if (!fromThisMachine(request))
            return _json({403, Json{{"error", "The demo API answers this machine only."}}});
        const auto body = jsonBody(request);
        if (!body)
            return _json({400, Json{{"error", "The request body must be a JSON object."}}});
        return _json(_authn.startSignIn(textField(*body, "username"), textField(*body, "agent"),
                                        request.remoteAddress().toString()));
    });
    _http.route(
        "/demo/api/signin/<arg>", Method::Get,
        [this](const QString& challenge, const QHttpServerRequest& request) {
            if (!fromThisMachine(request))
                return _json({403, Json{{"error", "The demo API answers this machine only."}}});
            return _json(_authn.signInStatus(challenge));
        });

    _http.afterRequest([this](QHttpServerResponse&& response) {
        response.setHeader(QByteArrayLiteral("Date"), formatHttpDate(_authn.nowMillis()));
        response.setHeader(QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store"));
        return std::move(response);
    });
    _http.setMissingHandler([this](const QHttpServerRequest&, QHttpServerResponder&& responder) {
        responder.write(QByteArrayLiteral("{\"error\":\"Not found.\"}"),
                        {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                         {QByteArrayLiteral("Date"), formatHttpDate(_authn.nowMillis())},
                         {QByteArrayLiteral("Cache-Control"), QByteArrayLiteral("no-store")}},
                        Status::NotFound);
    });
}

} // namespace keywell::service
