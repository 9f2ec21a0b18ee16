// The run's one content sync is state of the whole process, so this program holds this test only.

#include "engine/clock.h"
#include "family/core/build_number.h"
#include "family/core/content_sync.h"
#include "family/core/registry.h"
#include "family/release_fixture.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using Json = nlohmann::ordered_json;
using test::await;

TEST(OlvaContentOnce, TheRegistrysFirstLoadStartsTheOneSyncEveryLaterCallShares) {
    QTemporaryDir data;
    ASSERT_TRUE(data.isValid());
    test::RawHttpServer server;
    // Read by the sync itself: where the web service is and where the content folder lies.
    qputenv("KEYWELL_SERVICE_URL", server.url("").toUtf8());
    qputenv("KEYWELL_DATA_DIR", data.path().toUtf8());
    const qint64 now = 1'750'000'123'456;
    ManualClock clock(now);
    Clock::setCurrent(&clock);
    const test::ScopedMemoryPreferences prefs;

    const QString base = "/static/app-content/authenticator";
    const QByteArray body = R"({"tips":[]})";
    const auto offer = [&](qint64 version) {
        const Json files = {
            {"tips.json", {{"path", "f/tips.json"}, {"v", version}, {"bytes", body.size()}}}};
        server.serve(base + "/manifest.json",
                     QByteArray::fromStdString(Json{{"files", files}}.dump()));
    };
    offer(olvaBuild + 1);
    server.serve(base + "/f/tips.json", body);
    const int version = olvaContentVersion().value();

    // The registry's first load starts the sync in the background.
    OlvaRegistry registry(*prefs, server.url(""));
    await(registry.ensure());
    const QDeadlineTimer deadline(10'000);
    while (server.requests(base + "/manifest.json") == 0 && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_EQ(server.requests(base + "/manifest.json"), 1);

    // Callers while it runs and after it ended all get its result; nothing more is asked, also
    // when the service has something newer by then.
    auto first = refreshOlvaContent();
    auto second = refreshOlvaContent();
    EXPECT_EQ(await(std::move(first)), 1);
    EXPECT_EQ(await(std::move(second)), 1);
    offer(olvaBuild + 2);
    EXPECT_EQ(await(refreshOlvaContent()), 1);
    EXPECT_EQ(server.requests(base + "/manifest.json"), 1);
    EXPECT_EQ(server.requests(base + "/f/tips.json"), 1);
    EXPECT_TRUE(
        server.targets().contains(base + "/manifest.json?t=" + QString::number(now / 60'000)))
        << server.targets().join(' ').toStdString();
    EXPECT_EQ(test::readFile(data.filePath("olva_content/tips.json")), body);
    EXPECT_EQ(olvaContentVersion().value(), version + 1);

    Clock::setCurrent(nullptr);
}

} // namespace
} // namespace keywell
