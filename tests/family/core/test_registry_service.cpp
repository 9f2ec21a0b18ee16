// The registry against the reference service and its real data folder on 127.0.0.1: the
// document it publishes is the one the app applies and stores, and every app's page is there.
#include "family/core/registry.h"
#include "platform/maker_web_service.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <gtest/gtest.h>

using namespace keywell;
using namespace std::chrono_literals;
using keywell::test::await;

TEST(OlvaRegistryWithService, AppliesAndStoresTheServicesDocument) {
    test::RunningService service(1'750'000'000'000, {},
                                 QStringLiteral(KEYWELL_SOURCE_DIR "/service/data"));
    test::MemoryPreferences preferences;
    OlvaRegistry registry(preferences, service.url());
    await(registry.ensure());
    EXPECT_TRUE(await(registry.refresh()));

    EXPECT_EQ(registry.version().value(), 1);
    ASSERT_EQ(registry.apps().size(), 21);
    EXPECT_EQ(registry.apps(), builtinOlvaApps());
    EXPECT_TRUE(preferences.values.value(OlvaRegistry::storageKey).toString().contains("khata"));

    const auto document = await(MakerWebService::get(service.url() + "/static/olva-apps.json", 5s));
    ASSERT_TRUE(document);
    EXPECT_EQ(document->header("Cache-Control"), "no-store");
    for (const OlvaApp& app : registry.apps()) {
        const auto page =
            await(MakerWebService::get(service.url() + "/static/" + app.web + "/", 5s));
        ASSERT_TRUE(page) << app.id.toStdString();
        EXPECT_EQ(page->status, 200) << app.id.toStdString();
        EXPECT_TRUE(page->body.contains(app.name.toUtf8())) << app.id.toStdString();
    }
}
