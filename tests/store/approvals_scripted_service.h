#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QList>
#include <QMap>
#include <QString>

namespace keywell::test {

// A sign-in service that answers each "/api/v1/authn/<action>" with whatever the test set, and
// records every request body as it arrived on the wire.
class ScriptedAuthnService {
public:
    struct Answer {
        Answer(int status = 200, QByteArray body = "{}", QByteArray date = {})
            : status(status), body(std::move(body)), date(std::move(date)) {}
        int status;
        QByteArray body;
        QByteArray date; // the "Date" header; none when empty
    };

    ScriptedAuthnService() {
        _http.route("/api/v1/authn/<arg>", QHttpServerRequest::Method::Post,
                    [this](const QString& action, const QHttpServerRequest& request) {
                        received.append({action, request.body()});
                        const Answer answer = answers.value(action);
                        QHttpServerResponse response(
                            QByteArrayLiteral("application/json"), answer.body,
                            static_cast<QHttpServerResponder::StatusCode>(answer.status));
                        if (!answer.date.isEmpty())
                            response.setHeader(QByteArrayLiteral("Date"), answer.date);
                        return response;
                    });
        port = _http.listen(QHostAddress::LocalHost, 0);
    }

    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(port); }

    QMap<QString, Answer> answers;              // by action
    QList<QPair<QString, QByteArray>> received; // action, body
    quint16 port = 0;

private:
    QHttpServer _http;
};

} // namespace keywell::test
