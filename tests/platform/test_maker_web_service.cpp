/*
 * Tests MakerWebService's HTTP helpers against a local QHttpServer and hand-made TCP servers. post
 * sends compact JSON. When the reply is a JSON object, post returns it with "_status" added; any
 * other HTTP answer gives a response but no reply. A timeout or a refused connection gives
 * neither. get returns status, headers and body, but drops bodies over maxReplyBytes, whether or
 * not their length was declared. Further tests check that no client thread outlives the
 * application object, and which base addresses taken from the environment are accepted.
 */
#include "platform/maker_web_service.h"
#include "support/await.h"
#include "support/hostile_json.h"

#include <QHostAddress>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QProcess>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using namespace std::chrono_literals;
using test::await;
using Status = QHttpServerResponder::StatusCode;

// Routes are set up again for each test. The /echo handler records the body and content type it
// received, and /hostile answers with whatever hostileBody holds at that moment.
class MakerWebServiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        http.route("/echo", QHttpServerRequest::Method::Post, [this](const QHttpServerRequest& r) {
            lastBody = r.body();
            lastType = r.value("content-type");
            // The members come in "b", "a" order so the test can see that post keeps the server's
            // order.
            return QHttpServerResponse("application/json", R"({"b":1,"a":2})", Status::Ok);
        });
        http.route("/gone", [] {
            QHttpServerResponse response("application/json", R"({"error":"x"})",
                                         Status::Unauthorized);
            // A fixed Date header lets the test read one header back unchanged.
            response.setHeader("Date", "Sun, 06 Nov 1994 08:49:37 GMT");
            return response;
        });
        http.route("/conflict",
                   [] { return QHttpServerResponse("application/json", "{}", Status::Conflict); });
        http.route("/list", [] { return QHttpServerResponse("application/json", "[1]"); });
        http.route("/text", [] { return QHttpServerResponse("text/plain", "hello"); });
        http.route("/hostile", QHttpServerRequest::Method::Post,
                   [this] { return QHttpServerResponse("application/json", hostileBody); });
        // A POST here gets a response but no reply, even though the redirect target would answer
        // with an object.
        http.route("/redirect", [] {
            QHttpServerResponse response(Status::TemporaryRedirect);
            response.setHeader("Location", "/echo");
            return response;
        });
        // Port 0 lets the system choose a free port; 0 coming back means the listen failed.
        port = http.listen(QHostAddress::LocalHost, 0);
        ASSERT_NE(port, 0);
    }
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(QLatin1String(path));
    }

    QHttpServer http;
    quint16 port = 0;
    QByteArray lastBody;
    QByteArray lastType;
    QByteArray hostileBody;
};

TEST_F(MakerWebServiceTest, PostSendsCompactJsonAndAddsTheStatusToObjectReplies) {
    // ordered_json keeps "z" before "a". The bytes sent must be compact and keep that order, with
    // é as UTF-8.
    nlohmann::ordered_json body = {{"z", "é"}, {"a", 1}};
    const WebPostResult result = await(MakerWebService::post(url("/echo"), body, 5s));
    EXPECT_EQ(lastBody, QByteArray(R"({"z":"é","a":1})"));
    EXPECT_EQ(lastType, "application/json");
    ASSERT_TRUE(result.reply);
    // "_status" is appended after the server's own members, in the server's order.
    EXPECT_EQ(result.reply->dump(), R"({"b":1,"a":2,"_status":200})");

    const struct {
        const char* path;
        std::optional<int> status; // in "_status"; none: no reply
    } cases[] = {{"/gone", 401},          {"/conflict", 409},          {"/list", std::nullopt},
                 {"/text", std::nullopt}, {"/redirect", std::nullopt}, {"/missing", std::nullopt}};
    for (const auto& c : cases) {
        const WebPostResult r = await(MakerWebService::post(url(c.path), {}, 5s));
        ASSERT_TRUE(r.response) << c.path; // an HTTP reply arrived, whatever it holds
        if (c.status)
            EXPECT_EQ(r.reply.value().value("_status", 0), *c.status) << c.path;
        else
            EXPECT_FALSE(r.reply) << c.path;
    }
    const WebPostResult gone = await(MakerWebService::post(url("/gone"), {}, 5s));
    // The header is found under a lower-case name, so lookup ignores case.
    EXPECT_EQ(gone.response->header("date"), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(gone.response->status, 401);
}

// A server named by a crafted pairing code can send anything; it must not crash the app, stall
// it or make it hold much: such a reply is no reply, and the next exchange works as ever.
TEST_F(MakerWebServiceTest, DeepWideOrOversizedRepliesAreNoReply) {
    // Each hostile document is also wrapped as a member of an object, so it is tested one level
    // down as well as at the top.
    QList<test::HostileDocument> documents = test::hostileDocuments();
    for (const auto& document : test::hostileDocuments())
        documents.append({document.name, "{\"ok\":" + document.text + "}"});
    // Within the size bound, beyond the member bound.
    documents.append({"60000 members", test::hostileDocuments(1, 60'000).last().text});
    // A 2 MiB string is beyond the 1 MiB reply bound.
    documents.append({"oversize", "{\"a\":\"" + QByteArray(2 * 1024 * 1024, 'x') + "\"}"});
    for (const auto& document : documents) {
        hostileBody = document.text;
        // The longer timeout leaves room for the largest documents to arrive.
        const WebPostResult r = await(MakerWebService::post(url("/hostile"), {}, 10s));
        EXPECT_FALSE(r.reply) << document.name;
    }
    // After all the hostile replies, an ordinary nested object is parsed as before.
    hostileBody = R"({"ok":[[[1]]],"b":1})";
    const WebPostResult fine = await(MakerWebService::post(url("/hostile"), {}, 5s));
    ASSERT_TRUE(fine.reply);
    EXPECT_EQ(fine.reply->dump(), R"({"ok":[[[1]]],"b":1,"_status":200})");
}

TEST_F(MakerWebServiceTest, TransportFailuresAndTimeOutsGiveNoReply) {
    QTcpServer silent; // accepts and never answers
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    const QString silentUrl = QStringLiteral("http://127.0.0.1:%1/x").arg(silent.serverPort());
    const auto started = std::chrono::steady_clock::now();
    // Only the 300 ms timeout can end this request, and the whole call must finish well within 5
    // s.
    const WebPostResult slow = await(MakerWebService::post(silentUrl, {}, 300ms));
    EXPECT_FALSE(slow.response);
    EXPECT_FALSE(slow.reply);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // get also gives nothing when the server never answers.
    EXPECT_FALSE(await(MakerWebService::get(silentUrl, 300ms)));

    // The port of a server that has just closed refuses connections.
    const quint16 closed = silent.serverPort();
    silent.close();
    const QString refused = QStringLiteral("http://127.0.0.1:%1/x").arg(closed);
    EXPECT_FALSE(await(MakerWebService::post(refused, {}, 5s)).response);
}

TEST_F(MakerWebServiceTest, GetGivesStatusHeadersAndBody) {
    const auto text = await(MakerWebService::get(url("/text"), 5s));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->status, 200);
    EXPECT_EQ(text->body, "hello");
    // Header lookup ignores case here too.
    EXPECT_EQ(text->header("CONTENT-TYPE"), "text/plain");
    // A 404 is still a result carrying its status.
    EXPECT_EQ(await(MakerWebService::get(url("/missing"), 5s))->status, 404);
}

// A server that answers every request with these bytes as they are, then closes: a body
// without Content-Length ends with the connection.
class RawServer {
public:
    // Answers once per socket, when a read contains the blank line that ends the request headers.
    // _answered keeps a later read on the same socket from sending the answer again. The socket
    // closes after writing and is deleted once disconnected.
    explicit RawServer(QByteArray answer) : _answer(std::move(answer)) {
        QObject::connect(&_server, &QTcpServer::newConnection, &_server, [this] {
            while (QTcpSocket* socket = _server.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    if (!socket->readAll().contains("\r\n\r\n") || _answered.contains(socket))
                        return;
                    _answered.insert(socket);
                    socket->write(_answer);
                    socket->disconnectFromHost();
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    bool listen() { return _server.listen(QHostAddress::LocalHost, 0); }
    QString url() const {
        return QStringLiteral("http://127.0.0.1:%1/big").arg(_server.serverPort());
    }

private:
    QByteArray _answer;
    QTcpServer _server;
    QSet<QTcpSocket*> _answered;
};

// Every GET caller parses at most 1 MiB; a longer body, declared or not, is dropped while it
// arrives instead of being held whole.
TEST(MakerWebServiceGet, BodiesOverTheCapAreNoReply) {
    // Cases on each side of the cap show that exactly cap bytes are accepted and one more is
    // dropped, with and without a declared length.
    const qint64 cap = MakerWebService::maxReplyBytes;
    const struct {
        const char* name;
        qint64 bytes;
        bool declared; // Content-Length sent; otherwise the body ends when the server closes
        bool taken;
    } cases[] = {{"at the cap", cap, true, true},
                 {"at the cap, undeclared", cap, false, true},
                 {"one byte over", cap + 1, true, false},
                 {"one byte over, undeclared", cap + 1, false, false},
                 {"8 MiB, undeclared", 8 * cap, false, false}};
    for (const auto& c : cases) {
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        if (c.declared)
            answer += "Content-Length: " + QByteArray::number(c.bytes) + "\r\n";
        // Connection: close, together with the server's disconnect, is what ends an undeclared
        // body.
        answer += "Connection: close\r\n\r\n" + QByteArray(c.bytes, ' ');
        RawServer server(answer);
        ASSERT_TRUE(server.listen());
        // The 20 s timeout leaves time for the 8 MiB body to be sent and dropped.
        const auto reply = await(MakerWebService::get(server.url(), 20s));
        EXPECT_EQ(reply.has_value(), c.taken) << c.name;
        if (reply && c.taken) {
            EXPECT_EQ(reply->body.size(), c.bytes) << c.name;
        }
    }
}

// The probe runs in its own process and prints how many threads are left once the application
// object is gone.
TEST(MakerWebServiceExit, NoClientOrItsThreadOutlivesTheApplicationObject) {
    QProcess probe;
    probe.start(WEB_EXCHANGE_EXIT_PROBE, {});
    ASSERT_TRUE(probe.waitForFinished(30000));
    EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().toStdString();
    // Only the main thread is left once the application object is gone.
    EXPECT_EQ(probe.readAllStandardOutput().trimmed(), "1");
}

// The base URL must be usable as a prefix: url() joins it directly with a path that starts with
// "/".
TEST(MakerWebServiceBase, TheBaseUrlIsAnOriginWithoutTrailingSlash) {
    const QString base = MakerWebService::baseUrl();
    EXPECT_FALSE(base.isEmpty());
    EXPECT_FALSE(base.endsWith('/'));
    EXPECT_EQ(MakerWebService::url("/static/x"), base + "/static/x");
}

TEST(MakerWebServiceBase, AnAddressFromTheEnvironmentIsUsedOnlyWhenSafe) {
    // An empty input gives the built-in address, which is the expected result for every rejected
    // case.
    const QString built = MakerWebService::baseUrlFrom(QString());
    const struct {
        const char* given;
        QString expected;
    } cases[] = {
        {"https://maker.example/", "https://maker.example"},
        {"http://127.0.0.1:4567", "http://127.0.0.1:4567"},
        {"http://[::1]:4567/", "http://[::1]:4567"},
        {"http://localhost:4567", "http://localhost:4567"},
        // Plain http to another machine, other schemes, and more than an origin are ignored.
        {"http://192.168.1.5:8787", built},
        {"ftp://127.0.0.1", built},
        {"https://user@maker.example", built},
        {"https://maker.example/api", built},
        {"https://maker.example/?x=1", built},
        {"not an address", built},
    };
    // Accepted values are https origins and plain http only to loopback names or addresses, with
    // any trailing slash dropped.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(MakerWebService::baseUrlFrom(QString::fromUtf8(c.given)), c.expected);
    }
}

} // namespace
} // namespace keywell
