#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QPair>
#include <QString>
#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

// One HTTP reply as it arrived: status, headers and the raw body.
struct WebResponse {
    int status = 0;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name, compared without regard to case; empty when absent.
    QByteArray header(const QByteArray& name) const;
};

// What a POST to the web service gives its caller.
struct WebPostResult {
    // None on a time-out or a transport failure; present for any HTTP reply, whatever its status.
    std::optional<WebResponse> response;
    // The reply decoded as a JSON object with "_status" (the HTTP status) added; none when there
    // was no reply or its body is not a JSON object.
    std::optional<nlohmann::ordered_json> reply;
};

// The one place that knows how the app talks to the maker's web service: its base URL, the POST
// and GET conventions and the time-outs. Each exchange uses its own HTTP client.
class MakerWebService {
public:
    // The longest reply body taken (POST and GET): far above any real reply, and small enough
    // that a hostile server cannot make the app hold much. A longer body counts as no reply.
    static constexpr qint64 maxReplyBytes = 1024 * 1024;

    // The base URL fixed at build time, or KEYWELL_SERVICE_URL from the environment when it is
    // https or loopback http: an origin without a trailing slash.
    static QString baseUrl();
    // The base URL for a KEYWELL_SERVICE_URL value (empty: none); an unusable one is ignored
    // with a warning.
    static QString baseUrlFrom(const QString& fromEnvironment);
    // The base URL followed by path (which starts with "/").
    static QString url(const QString& path);
    // The current minute since the Unix epoch, the "t" of GET queries that defeats caches.
    static qint64 cacheMinute();

    // POSTs body as UTF-8 JSON ("Content-Type: application/json") to url. Redirects are not
    // followed, so a signed body only ever reaches the server it was addressed to.
    static QCoro::Task<WebPostResult> post(QString url, nlohmann::ordered_json body,
                                           std::chrono::milliseconds timeout);
    // GETs url; none on a time-out, a transport failure or a body over maxReplyBytes. Callers
    // accept status 200 only.
    static QCoro::Task<std::optional<WebResponse>> get(QString url,
                                                       std::chrono::milliseconds timeout);
};

} // namespace keywell
