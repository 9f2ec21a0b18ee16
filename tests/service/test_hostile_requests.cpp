// Requests an attacker can make cheaply: deep and wide JSON bodies on every endpoint that reads
// one, bodies beyond the size bound, requests addressed by another name or sent as a form, and
// clients that hold connections open. The service refuses each and keeps answering.
#include "service/http_listener.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/hostile_json.h"

#include <QCoroAbstractSocket>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace keywell::service {
namespace {

using namespace std::chrono_literals;
using test::await;

// Starting time for the service's clock, in milliseconds since the epoch, fixed so that no test
// depends on the wall clock.
constexpr qint64 kStart = 1'750'000'000'000;

// The outcome of one exchange as send sees it: the HTTP status and the raw body, whatever the
// status is.
struct Reply {
    int status = 0; // 0: no HTTP reply
    QByteArray body;
};

// Sends one request with any method through sendCustomRequest, so POST, GET and OPTIONS share one
// path. The status comes from the reply's status attribute, and toInt gives 0 when that attribute
// is absent, as after a refused connection or when the 10 s wait runs out, so callers see 0 rather
// than an error.
QCoro::Task<Reply> send(QString url, QByteArray method, QByteArray body,
                        QByteArray contentType = "application/json",
                        QByteArray host = QByteArray()) {
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    // An empty host leaves the Host header that Qt derives from the URL. Any other value replaces
    // it, so a request can name another host while still reaching the local port.
    if (!host.isEmpty())
        request.setRawHeader("Host", host);
    QNetworkReply* reply = client.sendCustomRequest(request, method, body);
    auto finishing = qCoro(reply).waitForFinished(10s);
    co_await finishing;
    Reply result{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                 reply->readAll()};
    delete reply;
    co_return result;
}

// What a raw client reads until the server closes (or the wait ends).
QCoro::Task<QByteArray> exchangeRaw(quint16 port, QByteArray request,
                                    std::chrono::milliseconds wait = 5s) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    auto connecting = qCoro(socket).waitForConnected(wait);
    const bool connected = co_await connecting;
    if (!connected)
        co_return {};
    socket.write(request);
    QByteArray received;
    // Ends when the server closes the connection or when one wait of `wait` passes with nothing
    // new, so a server that never closes costs at most one wait after its last byte.
    while (socket.state() == QAbstractSocket::ConnectedState) {
        auto reading = qCoro(socket).waitForReadyRead(wait);
        const bool more = co_await reading;
        received += socket.readAll();
        if (!more)
            break;
    }
    // Bytes that arrive together with the close are still buffered after the loop and are read
    // here.
    received += socket.readAll();
    co_return received;
}

// Each test gets its own running service on the fixed clock; url appends a path to that service's
// base address.
class HostileRequests : public ::testing::Test {
protected:
    QString url(const char* path) const { return service.url() + QLatin1String(path); }
    // Shows that a run of refused requests left the service able to serve a plain GET of the demo
    // page.
    void expectStillAnswering() {
        const Reply page = await(send(url("/demo/"), "GET", {}));
        EXPECT_EQ(page.status, 200) << "the service no longer answers";
    }

    test::RunningService service{kStart};
};

// Every endpoint gets every document, and the expected status depends only on size: above 64 KiB
// (65,536 bytes) it is 413, otherwise 400. The oversize document is 6 bytes of prefix, 70,000 x's
// and 2 closing bytes, 70,008 bytes in all, so it expects 413.
TEST_F(HostileRequests, DeepWideAndOversizedBodiesAreRefusedAndTheServiceKeepsAnswering) {
    const char* endpoints[] = {"/api/v1/authn/pair",    "/api/v1/authn/pending",
                               "/api/v1/authn/respond", "/api/v1/authn/unpair",
                               "/demo/api/pairing",     "/demo/api/signin"};
    // Whether a document lies above the bound is decided per document at the status check, not per
    // set.
    QList<test::HostileDocument> documents = test::hostileDocuments(100'000, 200'000);
    documents += test::hostileDocuments(10'000, 5'000); // small enough to reach the parser
    documents.append({"oversize", "{\"a\":\"" + QByteArray(70'000, 'x') + "\"}"});
    for (const char* endpoint : endpoints) {
        for (const auto& document : documents) {
            const Reply reply = await(send(url(endpoint), "POST", document.text));
            // The bound is strict: a body of exactly 65,536 bytes expects 400.
            const int expected = document.text.size() > 64 * 1024 ? 413 : 400;
            EXPECT_EQ(reply.status, expected)
                << endpoint << ", " << document.name << " of " << document.text.size();
        }
        // Checked once per endpoint, after all of its documents, so a failure names the endpoint
        // whose requests stopped the service.
        expectStillAnswering();
    }
}

// Sent over a raw socket so the headers can declare a body that never follows. A Content-Length of
// 100,000,000 with one byte sent must get 413, a chunked body must get 501, and a 100,000-byte
// header line must get 431, each answered before any further input.
TEST_F(HostileRequests, ALargeDeclaredBodyIsRefusedFromItsHeadersAlone) {
    const QByteArray received = await(exchangeRaw(
        service.port, "POST /api/v1/authn/pair HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                      "Content-Type: application/json\r\nContent-Length: 100000000\r\n\r\n{"));
    // left(200) keeps the failure message short when the reply is long.
    EXPECT_TRUE(received.startsWith("HTTP/1.1 413 ")) << received.left(200).toStdString();
    const QByteArray chunked =
        await(exchangeRaw(service.port, "POST /api/v1/authn/pair HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                        "Transfer-Encoding: chunked\r\n\r\n10000000\r\n{"));
    EXPECT_TRUE(chunked.startsWith("HTTP/1.1 501 ")) << chunked.left(200).toStdString();
    const QByteArray headers =
        await(exchangeRaw(service.port, "GET /demo/ HTTP/1.1\r\nHost: 127.0.0.1\r\nX: " +
                                            QByteArray(100'000, 'x') + "\r\n\r\n"));
    EXPECT_TRUE(headers.startsWith("HTTP/1.1 431 ")) << headers.left(200).toStdString();
    expectStillAnswering();
}

TEST_F(HostileRequests, TheDemoApiAnswersItsOwnNameAndJsonOnly) {
    const QByteArray body = R"({"username":"alice"})";
    const QByteArray port = QByteArray::number(service.port);
    struct Case {
        QByteArray host;
        QByteArray type;
        int status;
    } cases[] = {
        {"127.0.0.1:" + port, "application/json", 200},
        {"localhost:" + port, "application/json; charset=utf-8", 200},
        {"LOCALHOST:" + port, "Application/JSON", 200},
        {"attacker.example:" + port, "application/json", 403}, // DNS rebinding
        {"127.0.0.1.attacker.example:" + port, "application/json", 403},
        {"127.0.0.1:1", "application/json", 403},
        {"127.0.0.1:" + port, "text/plain", 415}, // a cross-site form or simple request
        {"127.0.0.1:" + port, "application/x-www-form-urlencoded", 415},
        {"127.0.0.1:" + port, "multipart/form-data; boundary=x", 415},
    };
    // Each case posts the same body, so only the Host and the Content-Type differ between cases.
    for (const Case& c : cases) {
        const Reply reply = await(send(url("/demo/api/pairing"), "POST", body, c.type, c.host));
        EXPECT_EQ(reply.status, c.status) << c.host.toStdString() << " " << c.type.toStdString();
    }
    // The read-only sign-in status route checks the Host too. It is sent with an empty
    // Content-Type, so a 403 here comes from the host alone.
    const Reply status =
        await(send(url("/demo/api/signin/x"), "GET", {}, {}, "attacker.example:" + port));
    EXPECT_EQ(status.status, 403);
    // A preflight gets no permission.
    const Reply preflight = await(send(url("/demo/api/pairing"), "OPTIONS", {}));
    // 404: OPTIONS on this path finds no route at all.
    EXPECT_EQ(preflight.status, 404);
}

// Runs an HttpListener directly with small limits, so the cap and the time-outs can be seen
// without the full service.
TEST(HttpListener, IdleClientsAreClosedAndConnectionsBeyondTheCapAreRefused) {
    // Two connections and 300 ms time-outs keep the test short while leaving a margin below the 2
    // s and 3 s waits further down.
    HttpLimits limits;
    limits.maxConnections = 2;
    limits.idleTimeout = 300ms;
    limits.requestTimeout = 300ms;
    HttpListener listener(
        [](const HttpRequest&) {
            return HttpResponse{200, "text/plain", "ok", {}};
        },
        {}, limits);
    // Port 0 lets the system pick a free port, which is then read back from serverPort.
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    const quint16 port = listener.serverPort();

    // Two idle clients fill the listener; a third is closed at once without an answer.
    QTcpSocket first;
    QTcpSocket second;
    first.connectToHost(QHostAddress::LocalHost, port);
    second.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(first.waitForConnected(2000) && second.waitForConnected(2000));
    // Headers without the closing blank line, so the second client is inside a request while the
    // first sends nothing at all; between them, both time-outs come into play.
    second.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"); // a request that never ends
    // The third client reads nothing within 2 s: the listener closes it instead of queuing it.
    const QByteArray refused =
        await(exchangeRaw(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 2s));
    EXPECT_TRUE(refused.isEmpty()) << refused.toStdString();
    // The refused client is not counted; only the two held connections are.
    EXPECT_EQ(listener.openConnections(), 2);

    // Both are cut after their time-outs (the event loop runs while waiting), and the listener
    // answers again.
    for (QTcpSocket* socket : {&first, &second}) {
        // A socket that the listener has already closed skips the wait.
        if (socket->state() != QAbstractSocket::UnconnectedState)
            await(qCoro(*socket).waitForDisconnected(3s));
        EXPECT_EQ(socket->state(), QAbstractSocket::UnconnectedState);
    }
    // Closed connections leave the count, which is what lets the next client in.
    EXPECT_EQ(listener.openConnections(), 0);
    const QByteArray answered =
        await(exchangeRaw(port, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"));
    EXPECT_TRUE(answered.startsWith("HTTP/1.1 200 OK\r\n")) << answered.toStdString();
    EXPECT_TRUE(answered.endsWith("\r\n\r\nok"));
}

TEST(HttpListener, KeepsTheConnectionForTheNextRequestAndAnswersPipelinedOnesInOrder) {
    HttpListener listener(
        [](const HttpRequest& request) {
            // Echoes the path followed by the body, so each answer names its request: "/aabc",
            // "/b" and "/c".
            return HttpResponse{200, "text/plain", request.url.path().toUtf8() + request.body, {}};
        },
        {}, {});
    ASSERT_TRUE(listener.listen(QHostAddress::LocalHost, 0));
    // All three requests go out in one write. Content-Length 3 makes "abc" the first body, so
    // parsing of the next request starts exactly at "GET /b".
    const QByteArray received = await(exchangeRaw(
        listener.serverPort(), "POST /a HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
                               "GET /b HTTP/1.1\r\nHost: x\r\n\r\n"
                               "GET /c HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(received.count("HTTP/1.1 200 OK"), 3);
    // "/aabc" is the whole body of the first answer, and "/b" after a blank line is the second's,
    // so the answers come in the order of the requests.
    EXPECT_LT(received.indexOf("/aabc"), received.indexOf("\r\n\r\n/b"));
    // The last request asked for the close, so its answer ends the stream.
    EXPECT_TRUE(received.endsWith("\r\n\r\n/c"));
}

} // namespace
} // namespace keywell::service
