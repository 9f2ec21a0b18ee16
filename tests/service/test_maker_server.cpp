/*
 * Tests the maker server over real HTTP against a RunningService that runs on a fixed clock and
 * uses a temporary directory, filled in SetUp, as its data folder. The checks cover the Date
 * header on every kind of reply, serving files only from inside the data folder, the demo pairing
 * API with its link, token and SVG QR code, and the agent text that a demo sign-in records.
 * formatHttpDate is also called directly, under a non-English default locale.
 */
#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "platform/maker_web_service.h"
#include "service/http_date_format.h"
#include "service/maker_server.h"
#include "service/running_service.h"
#include "service/static_files.h"
#include "support/await.h"

#include <QCoroNetworkReply>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell::service {
namespace {

using namespace std::chrono_literals;
using test::await;
using Json = nlohmann::ordered_json;

// Clock start in milliseconds since the epoch; the Date checks below depend on it.
constexpr qint64 kStart = 1'750'000'000'000;

// Starts a demo sign-in as a browser named by `agent` does; the reply's body.
QCoro::Task<QByteArray> postSignIn(QString url, QByteArray body, QByteArray agent) {
    QNetworkAccessManager client;
    QNetworkRequest request{QUrl(url + "/demo/api/signin")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setHeader(QNetworkRequest::UserAgentHeader, agent);
    QNetworkReply* reply = client.post(request, body);
    auto finishing = qCoro(reply).waitForFinished(10s);
    co_await finishing;
    const QByteArray answer = reply->readAll();
    delete reply;
    co_return answer;
}

// ASSERT_TRUE in a void helper returns only from this helper, so a failed open leaves the test
// running without the file.
void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(HttpDateFormat, WritesTheFixedFormInEnglishWhateverTheLocale) {
    // If formatting went through the default locale, German day and month names would appear; the
    // expected strings are English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatHttpDate(784111777000), "Sun, 06 Nov 1994 08:49:37 GMT");
    // The 999 ms are dropped, not rounded, so the seconds equal those of kStart itself.
    EXPECT_EQ(formatHttpDate(kStart + 999), "Sun, 15 Jun 2025 15:06:40 GMT");
    EXPECT_EQ(formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    // Restores the C locale so that later tests in the same process are unaffected.
    QLocale::setDefault(QLocale::c());
}

class MakerServerTest : public ::testing::Test {
protected:
    // The data folder gets a JSON file, a nested manifest, and link.txt, a symbolic link to a file
    // in a second folder. The static-file checks then have an inside file, a nested one and a way
    // out to refuse.
    void SetUp() override {
        writeFile(data.filePath("olva-apps.json"), R"({"apps":[]})");
        QDir(data.path()).mkpath("app-content/authenticator");
        writeFile(data.filePath("app-content/authenticator/manifest.json"), "{}");
        writeFile(outside.filePath("secret.txt"), "secret");
        QFile::link(outside.filePath("secret.txt"), data.filePath("link.txt"));
    }

    QTemporaryDir data;
    QTemporaryDir outside;
    // Declared after data and outside, so both directories exist before the service is built with
    // data.path() as its data folder.
    test::RunningService service{kStart, {}, data.path()};
};

TEST_F(MakerServerTest, EveryReplyCarriesTheServiceDate) {
    // 42,000 ms past kStart, so every Date below must read 42 s later than the second of kStart
    // itself.
    service.clock.setMillis(kStart + 42'000);
    const QByteArray expected = "Sun, 15 Jun 2025 15:07:22 GMT";
    // Pages, a static file, a 404 and the pairing page must all carry the same Date header.
    for (const char* path : {"/demo/", "/demo/signin.html", "/static/olva-apps.json",
                             "/no/such/page", "/authn/pair?t=x"}) {
        const auto reply = await(MakerWebService::get(service.url() + path, 5s));
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->header("Date"), expected) << path;
    }
    // A refused POST carries it too. Its status arrives as "_status" in the parsed reply, while
    // the header sits on the response.
    const WebPostResult refused =
        await(MakerWebService::post(service.url() + "/api/v1/authn/pending", {{"x", 1}}, 5s));
    ASSERT_TRUE(refused.reply);
    EXPECT_EQ(refused.reply->value("_status", 0), 400);
    EXPECT_EQ(refused.response->header("Date"), expected);
}

TEST_F(MakerServerTest, ServesTheDataFolderAndNothingOutsideIt) {
    const auto apps = await(MakerWebService::get(service.url() + "/static/olva-apps.json", 5s));
    ASSERT_TRUE(apps);
    EXPECT_EQ(apps->status, 200);
    EXPECT_EQ(apps->body, R"({"apps":[]})");
    EXPECT_EQ(apps->header("Content-Type"), "application/json");
    // The query string plays no part in finding the file.
    const auto nested = await(MakerWebService::get(
        service.url() + "/static/app-content/authenticator/manifest.json?t=123", 5s));
    EXPECT_EQ(nested->status, 200);

    // Each path must give 404: a missing file, encoded ".." steps, the symbolic link and a
    // directory. A refusal looks the same as a missing file.
    for (const char* path :
         {"/static/missing.json", "/static/%2e%2e/secret.txt", "/static/..%2f..%2fetc%2fpasswd",
          "/static/link.txt", "/static/app-content"}) {
        const auto reply = await(MakerWebService::get(service.url() + path, 5s));
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }

    const QString root = data.path();
    // resolveStaticFile gives a true result only for a name inside the root. A ".." step out, an
    // absolute path, a link leading out and an empty root are all refused.
    EXPECT_TRUE(resolveStaticFile(root, "olva-apps.json"));
    EXPECT_FALSE(resolveStaticFile(root, "../" + QDir(outside.path()).dirName() + "/secret.txt"));
    EXPECT_FALSE(resolveStaticFile(root, outside.filePath("secret.txt")));
    EXPECT_FALSE(resolveStaticFile(root, "link.txt"));
    EXPECT_FALSE(resolveStaticFile({}, "olva-apps.json"));
}

TEST_F(MakerServerTest, TheDemoApiMakesPairingLinksWithTheirQrCode) {
    const WebPostResult made = await(
        MakerWebService::post(service.url() + "/demo/api/pairing", {{"username", "alice"}}, 5s));
    ASSERT_TRUE(made.reply);
    const QString link = QString::fromStdString((*made.reply)["link"].get<std::string>());
    const QString token = QString::fromStdString((*made.reply)["token"].get<std::string>());
    EXPECT_EQ(link, service.url() + "/authn/pair?t=" + token);
    EXPECT_TRUE(service.authn.store()->token(token));
    const std::string svg = (*made.reply)["qr_svg"].get<std::string>();
    // rfind from position 0 can only match at 0, so this checks that the text starts with "<svg".
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("<path"), std::string::npos);

    // An empty username is refused with 400, and a sign-in for a user with no paired device is
    // refused with 404.
    const WebPostResult nameless =
        await(MakerWebService::post(service.url() + "/demo/api/pairing", {{"username", ""}}, 5s));
    EXPECT_EQ(nameless.reply->value("_status", 0), 400);
    const WebPostResult unpaired = await(
        MakerWebService::post(service.url() + "/demo/api/signin", {{"username", "nobody"}}, 5s));
    EXPECT_EQ(unpaired.reply->value("_status", 0), 404);
}

// A sign-in started without "agent" in its body takes the client's "User-Agent" header; one that
// names its browser keeps that text.
TEST_F(MakerServerTest, ASignInCarriesTheAgentOfTheBrowserThatStartedIt) {
    // Pairs a device for alice through authn directly, signing "pair|" plus the token with the new
    // key, so that sign-ins for alice have a device to ask.
    const QString token = service.token("alice");
    const crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    const Json pairBody{
        {"token", token.toStdString()},
        {"name", "Phone"},
        {"public_key", crypto::base64Encode(keys.publicKey).toStdString()},
        {"sig", crypto::base64Encode(crypto::ed25519Sign(keys.seed, ("pair|" + token).toUtf8()))
                    .toStdString()}};
    ASSERT_EQ(service.authn.pair(QByteArray::fromStdString(pairBody.dump())).status, 200);

    const char* firefox = "Mozilla/5.0 (X11; Linux x86_64; rv:121.0) Gecko/20100101 Firefox/121.0";
    // An absent or empty "agent" falls back to the header; a non-empty one is stored as given.
    const struct {
        QByteArray body;
        QString agent;
    } cases[] = {
        {R"({"username":"alice"})", QString::fromLatin1(firefox)},
        {R"({"username":"alice","agent":""})", QString::fromLatin1(firefox)},
        {R"({"username":"alice","agent":"Opera on Windows"})", "Opera on Windows"},
    };
    // Every case sends the Firefox text as the User-Agent header; only the body's "agent" varies.
    for (const auto& c : cases) {
        const Json started =
            Json::parse(await(postSignIn(service.url(), c.body, firefox)).toStdString());
        // value with a default gives "" when the reply has no challenge. The store lookup then
        // fails, and the reply is printed in the message.
        const QString challenge = QString::fromStdString(started.value("challenge", ""));
        const auto stored = service.authn.store()->challenge(challenge);
        ASSERT_TRUE(stored) << started.dump();
        EXPECT_EQ(stored->agent, c.agent) << c.body.data();
    }
}

} // namespace
} // namespace keywell::service
