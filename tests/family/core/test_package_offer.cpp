/*
 * These tests check how build numbers map to calendar days and which update maps the package
 * parser turns into an offer. Desktop maps name one zip, while Android maps list packages per ABI.
 * Both are measured against the current build pinned below.
 */
#include "family/core/build_number.h"
#include "family/core/package_offer.h"

#include <gtest/gtest.h>

namespace keywell {
namespace {

using Json = nlohmann::ordered_json;

// A well-formed digest: 64 lower-case hex digits.
const std::string sha(64, 'a');

// A desktop map that is valid in every field; each case below spoils one field at a time.
Json desktopMap(Json build, std::string zip) {
    return {{"build", build}, {"zip", zip}, {"size", 10}, {"sha256", sha}, {"sig", "c2ln"}};
}

// Builds count minutes, and the day rolls over at 18:30 UTC, midnight at UTC+5:30. So 1109 still
// falls on the first day while 1110 falls on the next, and 525600 − 330 is the first minute of the
// following year.
TEST(OlvaBuildDate, NamesTheDayAtIndianTime) {
    const struct {
        qint64 build;
        const char* date;
    } cases[] = {{0, "01-01-2026"},
                 {491542, "08-12-2026"},
                 {1109, "01-01-2026"},
                 {1110, "02-01-2026"}, // 18:29 and 18:30 UTC
                 {525600 - 331, "31-12-2026"},
                 {525600 - 330, "01-01-2027"}};
    for (const auto& c : cases)
        EXPECT_EQ(olvaBuildDate(c.build), QLatin1String(c.date)) << c.build;
    // The cases below assume 491542 as the current build, so that value is pinned here.
    EXPECT_EQ(olvaBuild, 491542);
}

// An offer needs an integer build above the current one, a signature and a lower-case hex digest.
// The zip must be https, or http only to loopback or localhost. Its last segment must be a plain,
// visible file name even after decoding.
TEST(OlvaPackageOffer, DesktopMapOffersOnlyANewerSignedPackageAtASafeAddress) {
    const std::string url = "https://example.com/p/authenticator-491543.zip";
    Json unsignedMap = desktopMap(491543, url);
    unsignedMap.erase("sig");
    Json upperSha = desktopMap(491543, url);
    upperSha["sha256"] = std::string(64, 'A');
    const struct {
        const char* name;
        Json map;
        bool offered;
    } cases[] = {
        {"newer", desktopMap(491543, url), true},
        {"same build", desktopMap(491542, url), false},
        {"older", desktopMap(491000, url), false},
        {"no build", Json{{"zip", url}, {"sha256", sha}, {"sig", "c2ln"}}, false},
        {"build as text", desktopMap("491543", url), false},
        {"fractional build", desktopMap(491542.9, url), false},
        {"empty zip", desktopMap(491543, ""), false},
        {"no signature", unsignedMap, false},
        {"digest not lower-case hex", upperSha, false},
        {"plain http elsewhere", desktopMap(491543, "http://example.com/authenticator-2.zip"),
         false},
        {"http to loopback", desktopMap(491543, "http://127.0.0.1:9/authenticator-2.zip"), true},
        {"http to localhost", desktopMap(491543, "http://localhost:9/authenticator-2.zip"), true},
        {"ftp", desktopMap(491543, "ftp://example.com/authenticator-2.zip"), false},
        {"no file name", desktopMap(491543, "https://example.com/p/"), false},
        {"dot-dot name", desktopMap(491543, "https://example.com/p/%2E%2E"), false},
        {"encoded slash", desktopMap(491543, "https://example.com/p/a%2Fb.zip"), false},
        {"encoded backslash", desktopMap(491543, "https://example.com/p/..%5Cx.zip"), false},
        {"hidden name", desktopMap(491543, "https://example.com/.profile"), false},
        {"not an object", Json::array({1}), false},
    };
    for (const auto& c : cases) {
        // false selects the desktop form, and the empty ABI list is not consulted by it.
        const auto offer = olvaPackageOffer(&c.map, olvaBuild, {}, false);
        EXPECT_EQ(offer.has_value(), c.offered) << c.name;
    }
    const Json map = desktopMap(491543, url);
    // The full offer carries the map's build, size, zip address, digest and signature unchanged.
    const auto offer = olvaPackageOffer(&map, olvaBuild, {}, false, true);
    ASSERT_TRUE(offer);
    EXPECT_EQ(*offer, (OlvaPackageOffer{491543, 10, QString::fromStdString(url), false,
                                        QString::fromStdString(sha), QStringLiteral("c2ln")}));
    // A missing map gives no offer.
    EXPECT_FALSE(olvaPackageOffer(nullptr, olvaBuild, {}, false));
}

// Only the device's first ABI is tried, so an x86_64 device gets nothing even though arm64 is
// listed. With no device list, arm64-v8a is tried before armeabi-v7a. The size comes from the
// entry for the chosen ABI, or 0 when it has none.
TEST(OlvaPackageOffer, AndroidTriesOnlyTheDevicesFirstAbiElseTheArmFallbacks) {
    const Json map = {
        {"build", 491600},
        {"apk", {{"arm64-v8a", "https://x/a64.apk"}, {"armeabi-v7a", "https://x/a7.apk"}}},
        {"size", {{"arm64-v8a", 64}}}};
    const Json onlyV7 = {{"build", 491600}, {"apk", {{"armeabi-v7a", "https://x/a7.apk"}}}};
    const struct {
        const char* name;
        const Json* map;
        QStringList abis;
        const char* url; // none: no offer
        qint64 size;
    } cases[] = {
        {"x86_64 device without its package", &map, {"x86_64", "arm64-v8a"}, nullptr, 0},
        {"arm64 device", &map, {"arm64-v8a"}, "https://x/a64.apk", 64},
        {"no device list: arm64 first", &map, {}, "https://x/a64.apk", 64},
        {"no device list: v7 next, size unknown", &onlyV7, {}, "https://x/a7.apk", 0},
        {"v7 device", &map, {"armeabi-v7a"}, "https://x/a7.apk", 0},
    };
    for (const auto& c : cases) {
        const auto offer = olvaPackageOffer(c.map, 491542, c.abis, true, true);
        ASSERT_EQ(offer.has_value(), c.url != nullptr) << c.name;
        if (!offer)
            continue;
        EXPECT_EQ(offer->url, QLatin1String(c.url)) << c.name;
        EXPECT_EQ(offer->size, c.size) << c.name;
        EXPECT_TRUE(offer->install) << c.name;
        EXPECT_EQ(offer->build, 491600) << c.name;
    }
    // A build equal to the running one is not newer, so there is no offer.
    EXPECT_FALSE(olvaPackageOffer(&map, 491600, {}, true)); // not newer
}

} // namespace
} // namespace keywell
