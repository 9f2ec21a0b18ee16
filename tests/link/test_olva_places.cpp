// Placements: fetching and keeping the items against the reference service on 127.0.0.1, the
// day in UTC+05:30, closing for the day, the allowed addresses, the item rules, the countdown,
// the host's strips and pop-ups, and the limits on pictures.
#include "link/olva_countdown.h"
#include "link/olva_place_item.h"
#include "link/olva_place_pictures.h"
#include "link/olva_places.h"
#include "link/olva_places_host.h"
#include "link/url_launcher.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "ui/hud_colors.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace keywell;
using namespace keywell::test;
using Json = nlohmann::json;

namespace {

// 2024-12-31 23:59:00 in UTC+05:30.
constexpr qint64 lastMinuteOf2024 = 1'735'669'740'000;

// Stands in for the platform URL launcher. Each open records the URL text in the test's list and
// reports success, so tests see what would have been launched without starting anything.
class RecordingLauncher final : public UrlLauncher {
public:
    explicit RecordingLauncher(QStringList* opened) : _opened(opened) {}
    QCoro::Task<bool> open(QUrl url) override {
        _opened->append(url.toString());
        co_return true;
    }

private:
    QStringList* _opened;
};

// Runs the reference service on a temporary folder with a manual clock. serve() writes
// placements/authenticator/<lang>.json in that folder, which changes what the next refresh
// receives. The constructor installs memory preferences, the clock, the service address and the
// recording launcher, and resets OlvaPlaces. The destructor clears the shared parts so tests stay
// independent.
class PlacesTest : public ::testing::Test {
protected:
    PlacesTest() : service(lastMinuteOf2024, {}, dir.path()) {
        preferences = installMemoryPreferences();
        Clock::setCurrent(&clock);
        OlvaPlaces::resetForTests();
        OlvaPlaces::setBaseUrl(service.url());
        UrlLauncher::setInstance(std::make_unique<RecordingLauncher>(&opened));
        QDir(dir.path()).mkpath("placements/authenticator");
    }
    ~PlacesTest() override {
        Clock::setCurrent(nullptr);
        UrlLauncher::setInstance(nullptr);
        OlvaPlaces::resetForTests();
    }

    void serve(const QString& lang, const QByteArray& document) {
        QFile file(dir.filePath("placements/authenticator/" + lang + ".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }

    // Lists the ids of the current items in order; a numeric id comes back as its text, so 5
    // becomes "5".
    QStringList ids() const {
        QStringList list;
        for (const Json& item : OlvaPlaces::items())
            list.append(OlvaPlaces::idOf(item));
        return list;
    }

    // dir is declared before service, and members are built in declaration order, so the folder
    // exists when the service receives its path.
    QTemporaryDir dir;
    RunningService service;
    ManualClock clock{lastMinuteOf2024};
    MemoryPreferences* preferences = nullptr;
    QStringList opened;
};

} // namespace

TEST_F(PlacesTest, AFetchWithOkTrueReplacesAndStoresTheItemsAnythingElseKeepsThem) {
    serve("en", R"({"ok": true, "items": [{"id": "a", "pos": "top"}, 7, {"id": 5}]})");
    await(OlvaPlaces::refresh("en"));
    // The bare 7 is not an object and does not become an item, yet the stored text keeps the list
    // exactly as received, 7 included.
    EXPECT_EQ(ids(), QStringList({"a", "5"}));
    EXPECT_EQ(preferences->text("olva.places.en"), R"([{"id":"a","pos":"top"},7,{"id":5}])");

    // "ok" false, a 500 (an unreadable file), a reply without "ok": nothing changes.
    for (const QByteArray& reply : {QByteArray(R"({"ok": false, "items": []})"),
                                    QByteArray("{not json"), QByteArray(R"({"items": []})")}) {
        serve("en", reply);
        await(OlvaPlaces::refresh("en"));
        EXPECT_EQ(ids(), QStringList({"a", "5"})) << reply.toStdString();
        EXPECT_EQ(preferences->text("olva.places.en"), R"([{"id":"a","pos":"top"},7,{"id":5}])");
    }

    // A language without its own file gets the English one.
    serve("en", R"({"ok": true, "items": [{"id": "b"}]})");
    await(OlvaPlaces::refresh("ta"));
    EXPECT_EQ(ids(), QStringList({"b"}));
    // The fallback list is stored under the requested language's key.
    EXPECT_TRUE(preferences->text("olva.places.ta").has_value());
}

TEST_F(PlacesTest, StartShowsTheStoredListAndHidesWhatWasClosedTodayOnly) {
    preferences->setText("app_lang", "hi");
    preferences->setText("olva.places.hi", R"([{"id": "a"}, {"id": "b"}, "x"])");
    // Closures are stored as day texts. a carries the current day in UTC+05:30 and b the day
    // before, so only a counts as closed.
    preferences->setText("olva.places.closed.a", "2024-12-31");
    preferences->setText("olva.places.closed.b", "2024-12-30");
    // This fetch answers ok false, so the stored list remains what is shown, minus the non-object
    // entry "x".
    serve("hi", R"({"ok": false})");
    await(OlvaPlaces::start());
    EXPECT_EQ(ids(), QStringList({"a", "b"}));
    EXPECT_EQ(OlvaPlaces::closed(), QSet<QString>({"a"}));
    // Once per process.
    preferences->remove("olva.places.closed.a");
    await(OlvaPlaces::start());
    EXPECT_EQ(OlvaPlaces::closed(), QSet<QString>({"a"}));
}

TEST_F(PlacesTest, AnItemClosedTodayStaysHiddenThatDayAndReturnsAfterMidnightInIndia) {
    EXPECT_EQ(OlvaPlaces::today(), "2024-12-31");
    // An item without an id closes like any other: its id is the empty text.
    await(OlvaPlaces::close("promo"));
    await(OlvaPlaces::close(""));
    EXPECT_EQ(OlvaPlaces::closed(), QSet<QString>({"promo", ""}));
    EXPECT_EQ(preferences->text("olva.places.closed.promo"), "2024-12-31");

    // The next start the same day (23:59:59 in UTC+05:30) hides it again.
    clock.advanceSeconds(59);
    // resetForTests clears the once-per-process guard, so the next start reads the stored closures
    // again.
    OlvaPlaces::resetForTests();
    await(OlvaPlaces::start());
    EXPECT_EQ(OlvaPlaces::closed(), QSet<QString>({"promo", ""}));

    // One second later it is 2025-01-01 in UTC+05:30, while still 2024-12-31 in UTC.
    clock.advanceSeconds(1);
    EXPECT_EQ(OlvaPlaces::today(), "2025-01-01");
    OlvaPlaces::resetForTests();
    await(OlvaPlaces::start());
    EXPECT_TRUE(OlvaPlaces::closed().isEmpty());
}

// Only https, http, tel and mailto are launched. The text is trimmed, and the scheme is matched
// regardless of case and written in lower case. Anything else launches nothing: other schemes
// including a custom one, an empty text, or text with no scheme.
TEST_F(PlacesTest, OpenLaunchesOnlyTheFourSchemes) {
    const struct {
        const char* text;
        const char* launched; // nullptr: nothing happens
    } cases[] = {
        {"https://example.com/offer", "https://example.com/offer"},
        {"  http://example.com/  ", "http://example.com/"},
        {"tel:+911234567890", "tel:+911234567890"},
        {"mailto:help@example.com", "mailto:help@example.com"},
        {"HTTPS://example.com/", "https://example.com/"},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"ftp://example.com/", nullptr},
        {"olvaauthenticator://open/pair?t=x", nullptr},
        {"no address at all", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        opened.clear();
        await(OlvaPlaces::open(c.text));
        if (c.launched == nullptr)
            EXPECT_TRUE(opened.isEmpty()) << c.text;
        else
            EXPECT_EQ(opened, QStringList({c.launched})) << c.text;
    }
}

// olvaHex accepts only a string of # and exactly six hex digits in either case, with nothing
// around it; a number or null is refused. An item has a background only when bg1 passes. Its
// foreground is then color when that is valid, and white when it is not. Without a background, the
// foreground is the theme text colour.
TEST(PlaceItemTest, ColoursReadOnlyHashAndSixHexDigitsAndColorNeedsAValidBg1) {
    const struct {
        Json value;
        bool valid;
    } hexes[] = {{"#00ff00", true},   {"#0A1b2C", true}, {"#00ff0g", false},
                 {"00ff00", false},   {"#0f0", false},   {" #00ff00", false},
                 {"#00ff001", false}, {123456, false},   {nullptr, false}};
    for (const auto& h : hexes)
        EXPECT_EQ(olvaHex(h.value).has_value(), h.valid) << h.value.dump();

    const OlvaPlaceItem badBackground(
        Json{{"id", "x"}, {"bg1", "#12345G"}, {"color", "#FF0000"}, {"title", "T"}}, true);
    EXPECT_FALSE(badBackground.hasBackground());
    EXPECT_EQ(badBackground.foreground(), QColor::fromRgba(hud::text));
    const OlvaPlaceItem noHash(Json{{"bg1", "12345F"}, {"color", "#FF0000"}}, true);
    EXPECT_FALSE(noHash.hasBackground());
    const OlvaPlaceItem white(Json{{"bg1", "#123456"}, {"color", "red"}}, true);
    EXPECT_TRUE(white.hasBackground());
    EXPECT_EQ(white.foreground(), QColor(Qt::white));
    const OlvaPlaceItem coloured(Json{{"bg1", "#123456"}, {"color", "#FFCC00"}}, true);
    EXPECT_EQ(coloured.foreground(), QColor("#FFCC00"));
}

// Entries become push buttons in order. An entry without a label, or one that is not an object, is
// skipped. kind ghost changes the button's object name, and an entry without url stays disabled.
TEST(PlaceItemTest, ButtonEntriesGhostOutlinedWithoutLabelLeftOutWithoutUrlDisabled) {
    const OlvaPlaceItem item(Json::parse(R"({"id": "b", "type": "buttons", "items": [
        {"label": "Primary", "url": "https://example.com/"},
        {"label": "Secondary", "url": "https://example.com/", "kind": "ghost"},
        {"url": "https://example.com/no-label"},
        {"label": "Nowhere"},
        "not an entry"]})"),
                             true);
    const auto buttons = item.findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 3);
    EXPECT_EQ(buttons[0]->text(), "Primary");
    EXPECT_EQ(buttons[0]->objectName(), "place-button");
    EXPECT_EQ(buttons[1]->objectName(), "place-ghost");
    EXPECT_EQ(buttons[2]->text(), "Nowhere");
    EXPECT_FALSE(buttons[2]->isEnabled());
    EXPECT_TRUE(buttons[0]->isEnabled());
    // Every item has its close button, named for the screen reader.
    auto* close = item.findChild<QToolButton*>("place-close");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->accessibleName(), "Close");
}

// The until text is a local time in UTC+05:30 unless it carries its own zone, as the Z form shows.
// Time left is rounded down to whole minutes, with days shown only when there is at least one. At
// the target itself the text is 0h 0m; one millisecond later, or when the text cannot be read, the
// given fallback is returned.
TEST(PlaceCountdownTest, TimeLeftInDaysHoursAndMinutesElseTheAfterText) {
    // 2025-01-01T10:00 in UTC+05:30 is 04:30 UTC.
    const qint64 target = 1'735'705'800'000;
    const qint64 minute = 60'000;
    const struct {
        const char* until;
        qint64 now;
        const char* shown;
    } cases[] = {
        {"2025-01-01T10:00", target - 90 * minute, "1h 30m"},
        {"2025-01-01T10:00", target - 45 * minute, "0h 45m"},
        {"2025-01-01T10:00", target - (2 * 1440 + 5 * 60 + 7) * minute, "2d 5h 7m"},
        {"2025-01-01T10:00", target - (2 * 1440 + 5 * 60 + 7) * minute - 30'000, "2d 5h 7m"},
        {"2025-01-01T10:00", target, "0h 0m"},
        {"2025-01-01T10:00", target + 1, "Started"},
        {"2025-01-01T04:30:00Z", target - 90 * minute, "1h 30m"},
        {"next Friday", target, "Started"},
        {"", target, "Started"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(olvaCountdownText(c.until, "Started", c.now), c.shown) << c.until << " " << c.now;
}

// The host keeps content in the middle and shows top and bottom items in strips around it; side
// items are not shown. Pop-ups appear one at a time over the whole host, in list order, and
// closing one stores its id as closed for the day.
TEST_F(PlacesTest, TheHostShowsStripsNeverSideAndPopUpsOneAfterAnother) {
    QWidget window;
    auto* content = new QWidget;
    content->setObjectName("content");
    auto* host = new OlvaPlacesHost(content, &window);
    window.resize(800, 600);
    host->resize(window.size());
    window.show();
    serve("en", R"({"ok": true, "items": [
        {"id": "t", "pos": "top", "title": "Top"},
        {"id": "s", "pos": "side", "title": "Side"},
        {"id": "b", "pos": "bottom", "type": "quote", "text": "Q"},
        {"id": "p1", "pos": "popup", "title": "First"},
        {"id": "p2", "pos": "popup", "title": "Second"}]})");
    await(OlvaPlaces::refresh("en"));
    QApplication::processEvents();
    ASSERT_NE(host->topStrip(), nullptr);
    ASSERT_NE(host->bottomStrip(), nullptr);
    EXPECT_NE(host->findChild<QWidget*>("place-t"), nullptr);
    EXPECT_NE(host->findChild<QWidget*>("place-b"), nullptr);
    EXPECT_EQ(host->findChild<QWidget*>("place-s"), nullptr);
    // The strips take at most 30 % of the height; the content keeps the rest.
    EXPECT_LE(host->topStrip()->height(), 180);

    // One pop-up at a time, over everything; closing it shows the next.
    ASSERT_NE(host->popup(), nullptr);
    EXPECT_EQ(host->popup()->geometry(), host->rect());
    EXPECT_NE(host->popup()->findChild<QWidget*>("place-p1"), nullptr);
    EXPECT_EQ(host->findChild<QWidget*>("place-p2"), nullptr);
    QTest::mouseClick(host->popup()->findChild<QToolButton*>("place-close"), Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_NE(host->popup(), nullptr);
    EXPECT_NE(host->popup()->findChild<QWidget*>("place-p2"), nullptr);
    EXPECT_EQ(preferences->text("olva.places.closed.p1"), "2024-12-31");
    QTest::mouseClick(host->popup()->findChild<QToolButton*>("place-close"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host->popup(), nullptr);
    // Once the last pop-up has closed, the content widget is again the host's child.
    EXPECT_EQ(host->child(), content);
}

// The service serves the pictures folder under /static/pictures/. The three files test each limit:
// a small valid PNG, a mono PNG that is tiny on disk but decodes to 500000 pixels, and a file one
// byte over maxBytes.
TEST_F(PlacesTest, PicturesLoadOnlyOverHttpsOrFromThisMachineWithinTheirLimits) {
    QDir(dir.path()).mkpath("pictures");
    QImage small(64, 32, QImage::Format_RGB32);
    small.fill(Qt::red);
    ASSERT_TRUE(small.save(dir.filePath("pictures/small.png")));
    // Small on disk, too many pixels once decoded.
    QImage huge(5000, 100, QImage::Format_Mono);
    huge.fill(0);
    ASSERT_TRUE(huge.save(dir.filePath("pictures/wide.png")));
    QFile big(dir.filePath("pictures/big.png"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    big.write(QByteArray(OlvaPictures::maxBytes + 1, 'x'));
    big.close();

    const QString base = service.url() + "/static/pictures/";
    EXPECT_EQ(await(OlvaPictures::load(base + "small.png")).size(), QSize(64, 32));
    // Since wide.png is refused for its pixels alone, the pixel limit is below 500000.
    EXPECT_TRUE(await(OlvaPictures::load(base + "wide.png")).isNull());
    EXPECT_TRUE(await(OlvaPictures::load(base + "big.png")).isNull());
    EXPECT_TRUE(await(OlvaPictures::load(base + "missing.png")).isNull());
    // Plain http to another machine is refused before anything is sent.
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("http://example.com/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("http://10.0.0.1/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("file:///tmp/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("data:image/png;base64,AAAA")));
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("https://example.com/a.png")));
    // Plain http is accepted only for this machine, addressed by name or as the IPv6 loopback.
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("http://localhost:8787/a.png")));
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("http://[::1]:8787/a.png")));
    EXPECT_TRUE(await(OlvaPictures::load("http://example.com/a.png")).isNull());
}
