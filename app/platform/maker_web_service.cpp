#include "platform/maker_web_service.h"

#include "engine/clock.h"
#include "platform/service_address.h"

#include "json/bounded_json.h"
#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QUrl>
#include <memory>

namespace keywell {

namespace {

// The client and its reply are released through the event loop: the coroutine resumes inside the
// reply's own "finished" signal, where deleting either would pull the object from under Qt. The
// application object may have deleted the client already (see below).
struct ClientHold {
    QPointer<QNetworkAccessManager> client;
    ~ClientHold() {
        if (client)
            client->deleteLater();
    }
};

// A reply to a POST: one JSON object of a few members, bounded so that it cannot take long to
// parse.
constexpr JsonLimits replyLimits{
    .maxDepth = 128, .maxBytes = std::size_t(MakerWebService::maxReplyBytes), .maxValues = 100'000};

// Sends one request on its own client and waits for the whole reply within the time-out. A
// body longer than maxBodyBytes is cut off and counts as no reply.
QCoro::Task<std::optional<WebResponse>> exchange(QNetworkRequest request, QByteArray method,
                                                 QByteArray body, std::chrono::milliseconds timeout,
                                                 qint64 maxBodyBytes) {
    // A child of the application object, so the client (and the network thread it runs) ends
    // with it at the latest: a deletion still waiting for an event loop that never runs again,
    // or an exchange still in flight when the program ends, would otherwise leave that thread
    // running into the process's exit.
    auto* client = new QNetworkAccessManager(QCoreApplication::instance());
    const ClientHold hold{client};
    request.setTransferTimeout(static_cast<int>(timeout.count()));
    // The reply is the client's child and goes with it.
    QNetworkReply* reply = method == "POST" ? client->post(request, body) : client->get(request);
    auto tooLong = std::make_shared<bool>(false);
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBodyBytes, tooLong](qint64 received, qint64 total) {
                         if (received > maxBodyBytes || total > maxBodyBytes) {
                             *tooLong = true;
                             reply->abort();
                         }
                     });
    auto finishing = qCoro(reply).waitForFinished(timeout);
    const bool finished = co_await finishing;
    if (!finished || *tooLong) {
        reply->abort();
        co_return std::nullopt;
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        co_return std::nullopt; // no HTTP reply at all: refused, reset, time-out, TLS failure
    WebResponse response;
    response.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs())
        response.headers.append({pair.first, pair.second});
    response.body = reply->readAll();
    co_return response;
}

} // namespace

QByteArray WebResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QString MakerWebService::baseUrlFrom(const QString& fromEnvironment) {
    return serviceBaseUrlFrom(fromEnvironment);
}

QString MakerWebService::baseUrl() {
    return serviceBaseUrl();
}

QString MakerWebService::url(const QString& path) {
    return baseUrl() + path;
}

qint64 MakerWebService::cacheMinute() {
    return Clock::current().nowMillis() / 60'000;
}

QCoro::Task<WebPostResult> MakerWebService::post(QString url, nlohmann::ordered_json body,
                                                 std::chrono::milliseconds timeout) {
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    const std::string text = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    WebPostResult result;
    auto exchanging = exchange(request, QByteArrayLiteral("POST"), QByteArray::fromStdString(text),
                               timeout, maxReplyBytes);
    result.response = co_await exchanging;
    if (!result.response)
        co_return result;
    const QByteArray& reply = result.response->body;
    auto decoded = parseBoundedOrderedJson(
        std::string_view(reply.constData(), static_cast<std::size_t>(reply.size())), replyLimits);
    if (decoded && decoded->is_object()) {
        (*decoded)["_status"] = result.response->status;
        result.reply = std::move(decoded);
    }
    co_return result;
}

QCoro::Task<std::optional<WebResponse>> MakerWebService::get(QString url,
                                                             std::chrono::milliseconds timeout) {
    QNetworkRequest request{QUrl(url)};
    auto exchanging = exchange(request, QByteArrayLiteral("GET"), {}, timeout, maxReplyBytes);
    co_return co_await std::move(exchanging);
}

} // namespace keywell
