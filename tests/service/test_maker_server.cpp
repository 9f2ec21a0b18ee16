#include "platform/maker_web_service.h"
#include "service/http_date_format.h"
#include "service/maker_server.h"
#include "service/running_service.h"
#include "service/static_files.h"
#include "support/await.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell::service {
namespace {

using namespace std::chrono_literals;
using test::await;
using Json = nlohmann::ordered_json;

constexpr qint64 kStart = 1'750'000'000'000;

void writeFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(HttpDateFormat, WritesTheFixedFormInEnglishWhateverTheLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(formatHttpDate(784111777000), "Sun, 06 Nov 1994 08:49:37 GMT");
    EXPECT_EQ(formatHttpDate(kStart + 999), "Sun, 15 Jun 2025 15:06:40 GMT");
    EXPECT_EQ(formatHttpDate(0), "Thu, 01 Jan 1970 00:00:00 GMT");
    QLocale::setDefault(QLocale::c());
}

class MakerServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        writeFile(data.filePath("olva-apps.json"), R"({"apps":[]})");
        QDir(data.path()).mkpath("app-content/authenticator");
        writeFile(data.filePath("app-content/authenticator/manifest.json"), "{}");
        writeFile(outside.filePath("secret.txt"), "secret");
        QFile::link(outside.filePath("secret.txt"), data.filePath("link.txt"));
    }

    QTemporaryDir data;
    QTemporaryDir outside;
    test::RunningService service{kStart, {}, data.path()};
};

TEST_F(MakerServerTest, EveryReplyCarriesTheServiceDate) {
    service.clock.setMillis(kStart + 42'000);
    const QByteArray expected = "Sun, 15 Jun 2025 15:07:22 GMT";
    for (const char* path : {"/demo/", "/demo/signin.html", "/static/olva-apps.json",
                             "/no/such/page", "/authn/pair?t=x"}) {
        const auto reply = await(MakerWebService::get(service.url() + path, 5s));
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->header("Date"), expected) << path;
    }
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
    const auto nested = await(MakerWebService::get(
        service.url() + "/static/app-content/authenticator/manifest.json?t=123", 5s));
    EXPECT_EQ(nested->status, 200);

    for (const char* path :
         {"/static/missing.json", "/static/%2e%2e/secret.txt", "/static/..%2f..%2fetc%2fpasswd",
          "/static/link.txt", "/static/app-content"}) {
        const auto reply = await(MakerWebService::get(service.url() + path, 5s));
        ASSERT_TRUE(reply) << path;
        EXPECT_EQ(reply->status, 404) << path;
    }

    const QString root = data.path();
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
    EXPECT_TRUE(service.authn.state().tokens.contains(token));
    const std::string svg = (*made.reply)["qr_svg"].get<std::string>();
    EXPECT_EQ(svg.rfind("<svg", 0), 0u);
    EXPECT_NE(svg.find("<path"), std::string::npos);

    const WebPostResult nameless =
        await(MakerWebService::post(service.url() + "/demo/api/pairing", {{"username", ""}}, 5s));
    EXPECT_EQ(nameless.reply->value("_status", 0), 400);
    const WebPostResult unpaired = await(
        MakerWebService::post(service.url() + "/demo/api/signin", {{"username", "nobody"}}, 5s));
    EXPECT_EQ(unpaired.reply->value("_status", 0), 404);
}

} // namespace
} // namespace keywell::service
