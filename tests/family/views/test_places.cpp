// Placements: fetching and keeping the items against the reference service on 127.0.0.1, the
// day in UTC+05:30, closing for the day, the allowed addresses, the item rules, the countdown,
// the host's strips and pop-ups, and the limits on pictures.
#include "family/core/places.h"
#include "family/core/url_launcher.h"
#include "family/views/countdown.h"
#include "family/views/picture_budget.h"
#include "family/views/place_item.h"
#include "family/views/place_pictures.h"
#include "family/views/places_host.h"
#include "picture_server.h"
#include "service/running_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "ui/hud_colors.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using namespace keywell;
using namespace keywell::test;
using Json = nlohmann::json;

namespace {

// 2024-12-31 23:59:00 in UTC+05:30.
constexpr qint64 lastMinuteOf2024 = 1'735'669'740'000;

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

class PlacesTest : public ::testing::Test {
protected:
    PlacesTest() : service(lastMinuteOf2024, {}, dir.path()) {
        Clock::setCurrent(&clock);
        OlvaPlaces::resetForTests();
        OlvaPlaces::setBaseUrl(service.url());
        launcher.emplace(&opened);
        QDir(dir.path()).mkpath("placements/authenticator");
    }
    ~PlacesTest() override {
        Clock::setCurrent(nullptr);
        launcher.reset();
        OlvaPlaces::resetForTests();
    }

    void serve(const QString& lang, const QByteArray& document) {
        QFile file(dir.filePath("placements/authenticator/" + lang + ".json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(document);
    }

    QStringList ids() const {
        QStringList list;
        for (const Json& item : OlvaPlaces::items())
            list.append(OlvaPlaces::idOf(item));
        return list;
    }

    QTemporaryDir dir;
    RunningService service;
    ManualClock clock{lastMinuteOf2024};
    ScopedMemoryPreferences preferences;
    QStringList opened;
    std::optional<ScopedInstance<RecordingLauncher>> launcher;
};

} // namespace

TEST_F(PlacesTest, AFetchWithOkTrueReplacesAndStoresTheItemsAnythingElseKeepsThem) {
    serve("en", R"({"ok": true, "items": [{"id": "a", "pos": "top"}, 7, {"id": 5}]})");
    await(OlvaPlaces::refresh("en"));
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
    EXPECT_TRUE(preferences->text("olva.places.ta").has_value());
}

TEST_F(PlacesTest, StartShowsTheStoredListAndHidesWhatWasClosedTodayOnly) {
    preferences->setText("app_lang", "hi");
    preferences->setText("olva.places.hi", R"([{"id": "a"}, {"id": "b"}, "x"])");
    preferences->setText("olva.places.closed.a", "2024-12-31");
    preferences->setText("olva.places.closed.b", "2024-12-30");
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

TEST_F(PlacesTest, OpenLaunchesOnlyHttpsLoopbackHttpPhoneAndPlainMail) {
    const struct {
        const char* text;
        const char* launched; // nullptr: nothing happens
    } cases[] = {
        {"https://example.com/offer", "https://example.com/offer"},
        {"  https://example.com/  ", "https://example.com/"},
        {"HTTPS://example.com/", "https://example.com/"},
        {"http://127.0.0.1:8787/help/", "http://127.0.0.1:8787/help/"},
        {"http://localhost/demo/", "http://localhost/demo/"},
        {"tel:+911234567890", "tel:+911234567890"},
        {"mailto:help@example.com", "mailto:help@example.com"},
        {"mailto:help@example.com?subject=Hello%20there",
         "mailto:help@example.com?subject=Hello there"},
        // Plain http to another machine can be read and changed on the way.
        {"http://example.com/", nullptr},
        {"http://10.0.0.1/", nullptr},
        {"https:///no-host", nullptr},
        // Mail with anything beyond one address and a subject.
        {"mailto:help@example.com?attach=/home/user/.ssh/id_ed25519", nullptr},
        {"mailto:help@example.com?subject=Hi&body=Send%20your%20codes", nullptr},
        {"mailto:help@example.com?cc=other@example.com", nullptr},
        {"mailto:a@example.com,b@example.com", nullptr},
        {"mailto:?subject=No%20address", nullptr},
        {"mailto:not-an-address", nullptr},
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

namespace {

// Runs the event loop until the condition holds or about five seconds have passed.
bool waitUntil(const std::function<bool()>& condition) {
    for (int i = 0; i < 500 && !condition(); ++i)
        QTest::qWait(10);
    return condition();
}

QByteArray pngBytes(QSize size, QColor colour = Qt::darkCyan) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A window with a field (where the keyboard is) and the host around it.
struct HostWindow {
    HostWindow() {
        auto* content = new QWidget;
        content->setObjectName("content");
        field = new QLineEdit(content);
        field->setObjectName("field");
        host = new OlvaPlacesHost(content, &window);
        window.resize(800, 600);
        host->resize(window.size());
        window.show();
        window.activateWindow();
        field->setFocus();
    }
    QWidget window;
    QLineEdit* field;
    OlvaPlacesHost* host;
};

} // namespace

TEST_F(PlacesTest, TheHostShowsNothingUntilShowableThenTwoLineStripsAndOnePopUpAtATime) {
    HostWindow shown;
    OlvaPlacesHost* host = shown.host;
    serve("en", R"({"ok": true, "items": [
        {"id": "t", "pos": "top", "bg1": "#0E7490", "title": "Top", "text": "Under the title",
         "label": "Go", "url": "https://example.com/"},
        {"id": "t2", "pos": "top", "title": "Second top"},
        {"id": "s", "pos": "side", "title": "Side"},
        {"id": "b", "pos": "bottom", "type": "quote", "text": "Q", "by": "Someone"},
        {"id": "p1", "pos": "popup", "title": "First"},
        {"id": "p2", "pos": "popup", "title": "Second"}]})");
    await(OlvaPlaces::refresh("en"));
    QApplication::processEvents();
    // Not before the app says it shows a screen where placements may stand.
    EXPECT_EQ(host->topStrip(), nullptr);
    EXPECT_EQ(host->bottomStrip(), nullptr);
    EXPECT_EQ(host->popup(), nullptr);

    OlvaPlaces::setShowable(true);
    QApplication::processEvents();
    ASSERT_NE(host->topStrip(), nullptr);
    ASSERT_NE(host->bottomStrip(), nullptr);
    EXPECT_NE(host->findChild<QWidget*>("place-t"), nullptr);
    EXPECT_NE(host->findChild<QWidget*>("place-b"), nullptr);
    EXPECT_EQ(host->findChild<QWidget*>("place-s"), nullptr);
    // Each strip two lines high (the second top item scrolls), so the content keeps its room.
    EXPECT_LE(host->topStrip()->height(), OlvaPlaceItem::compactHeight() + 2);
    EXPECT_LE(host->bottomStrip()->height(), OlvaPlaceItem::compactHeight() + 2);
    EXPECT_GE(host->child()->height(), 600 - 2 * (OlvaPlaceItem::compactHeight() + 2));

    // The strip's texts stand on the item's own colour: around the title's letters the
    // gradient shows, not a box of another colour.
    auto* strip = host->findChild<QWidget*>("place-t");
    auto* title = strip->findChild<QLabel*>();
    ASSERT_NE(title, nullptr);
    const QImage drawn = strip->grab().toImage();
    const QPoint corner = title->mapTo(strip, QPoint(title->width() - 2, 1));
    const QColor behind = drawn.pixelColor(corner * drawn.devicePixelRatio());
    EXPECT_LT(std::abs(behind.hue() - QColor("#0E7490").hue()), 20) << behind.name().toStdString();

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

    // Gone at once when the app opens a PIN entry or a dialog, back (not closed) after.
    OlvaPlaces::setShowable(false);
    QApplication::processEvents();
    EXPECT_EQ(host->popup(), nullptr);
    EXPECT_EQ(host->topStrip(), nullptr);
    EXPECT_EQ(host->bottomStrip(), nullptr);
    OlvaPlaces::setShowable(true);
    QApplication::processEvents();
    ASSERT_NE(host->popup(), nullptr);
    QTest::mouseClick(host->popup()->findChild<QToolButton*>("place-close"), Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(host->popup(), nullptr);
    EXPECT_FALSE(preferences->text("olva.places.closed.p2")->isEmpty());
}

TEST_F(PlacesTest, StripsLeaveTheScreenItsRoomInALowWindow) {
    HostWindow shown;
    serve("en", R"({"ok": true, "items": [{"id": "t", "pos": "top", "title": "Top"},
                                          {"id": "b", "pos": "bottom", "title": "Bottom"}]})");
    await(OlvaPlaces::refresh("en"));
    OlvaPlaces::setShowable(true);
    // Both strips together take at most a quarter of the height; the bottom one goes first.
    const int strip = OlvaPlaceItem::compactHeight() + 2;
    for (const int height : {600, 3 * 4 * strip / 2, 4 * strip - 1, 3 * strip}) {
        shown.host->resize(800, height);
        QApplication::processEvents();
        const int taken =
            (shown.host->topStrip()->isVisible() ? shown.host->topStrip()->height() : 0) +
            (shown.host->bottomStrip()->isVisible() ? shown.host->bottomStrip()->height() : 0);
        EXPECT_LE(taken, height / 4) << height;
        EXPECT_GE(shown.host->child()->height(), height - height / 4) << height;
        if (shown.host->bottomStrip()->isVisible()) {
            EXPECT_TRUE(shown.host->topStrip()->isVisible()) << height;
        }
    }
}

TEST_F(PlacesTest, APopUpFitsItsCardAndHoldsTheKeyboardUntilClosed) {
    PictureServer pictures;
    pictures.serve("/banner.png", pngBytes({960, 300}));
    HostWindow shown;
    bool shortcutRan = false;
    auto* shortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_N), &shown.window);
    QObject::connect(shortcut, &QShortcut::activated, [&shortcutRan] { shortcutRan = true; });
    serve("en", QStringLiteral(R"({"ok": true, "items": [
        {"id": "wide", "pos": "popup", "type": "image", "src": "%1", "link": "https://example.com/",
         "caption": "A caption under a picture wider than any card"},
        {"id": "next", "pos": "popup", "type": "buttons", "items": [
            {"label": "One", "url": "https://example.com/1"},
            {"label": "Two", "url": "https://example.com/2", "kind": "ghost"}]}]})")
                    .arg(pictures.url("/banner.png"))
                    .toUtf8());
    await(OlvaPlaces::refresh("en"));
    OlvaPlaces::setShowable(true);
    QWidget* popup = shown.host->popup();
    ASSERT_NE(popup, nullptr);
    QPointer<QWidget> picture = popup->findChild<QWidget*>("place-picture");
    ASSERT_TRUE(waitUntil([&] { return picture && picture->isVisible(); }));
    QApplication::processEvents();
    QTest::qWait(50);

    // The picture is scaled down into the card; the cross sits in the card's top corner.
    auto* card = popup->findChild<QWidget*>("place-popup-card");
    const QRect cardArea = card->rect();
    const QRect pictureArea(picture->mapTo(card, QPoint(0, 0)), picture->size());
    EXPECT_LE(card->width(), 520);
    EXPECT_TRUE(cardArea.contains(pictureArea)) << pictureArea.width() << " " << card->width();
    EXPECT_GT(pictureArea.width(), 300);
    auto* close = popup->findChild<QToolButton*>("place-close");
    const QRect closeArea(close->mapTo(card, QPoint(0, 0)), close->size());
    EXPECT_TRUE(cardArea.contains(closeArea));
    EXPECT_LT(closeArea.top(), 20);
    EXPECT_GT(closeArea.left(), card->width() - 60);
    EXPECT_TRUE(close->isVisible());
    // It fits the window, so nothing scrolls.
    auto* scroll = card->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    EXPECT_FALSE(scroll->verticalScrollBar()->isVisible())
        << scroll->widget()->height() << " in " << scroll->viewport()->height();

    // The keyboard starts on the cross; Tab goes round the card, never to the field behind.
    EXPECT_EQ(QApplication::focusWidget(), close);
    for (int i = 0; i < 4; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget())) << i;
        // Always a control that shows it has the keyboard, never the scrolling frame.
        EXPECT_EQ(qobject_cast<QScrollArea*>(QApplication::focusWidget()), nullptr) << i;
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_TRUE(card->isAncestorOf(QApplication::focusWidget()));
    // Typing and the app's shortcuts do not reach the app under it.
    QTest::keyClicks(QApplication::focusWidget(), "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(shown.field->text().isEmpty());
    EXPECT_FALSE(shortcutRan);

    // Escape closes it for the day; the next one takes the keyboard, Enter presses its cross.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(preferences->text("olva.places.closed.wide"), "2024-12-31");
    ASSERT_NE(shown.host->popup(), nullptr);
    close = shown.host->popup()->findChild<QToolButton*>("place-close");
    EXPECT_EQ(QApplication::focusWidget(), close);
    QTest::keyClick(close, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(shown.host->popup(), nullptr);
    EXPECT_EQ(preferences->text("olva.places.closed.next"), "2024-12-31");
    // The keyboard is back where it was.
    EXPECT_EQ(QApplication::focusWidget(), shown.field);
    QTest::keyClick(shown.field, Qt::Key_N, Qt::ControlModifier);
    EXPECT_TRUE(shortcutRan);
}

TEST_F(PlacesTest, AHostileDocumentIsKeptToItsFirstItemsAndFetchesFourPicturesAtATime) {
    PictureServer pictures(/*delayMs=*/15);
    pictures.serveAny(pngBytes({40, 40}));
    // 3,000 cards with a picture each at its own address, and one card list of 3,000 entries.
    Json items = Json::array();
    Json many = Json::array();
    for (int i = 0; i < 3000; ++i)
        many.push_back({{"img", pictures.url(QStringLiteral("/many/%1.png").arg(i)).toStdString()},
                        {"title", "Card"}});
    items.push_back({{"id", "many"}, {"pos", "top"}, {"type", "cards"}, {"items", many}});
    for (int i = 0; i < 3000; ++i)
        items.push_back(
            {{"id", std::to_string(i)},
             {"pos", i % 3 == 0 ? "top" : (i % 3 == 1 ? "bottom" : "popup")},
             {"type", "cards"},
             {"items",
              Json::array({{{"img", pictures.url(QStringLiteral("/%1.png").arg(i)).toStdString()},
                            {"title", "Card"}}})}});
    serve("en", QByteArray::fromStdString(Json{{"ok", true}, {"items", items}}.dump()));
    OlvaPictures::resetForTests();

    HostWindow shown;
    OlvaPlaces::setShowable(true);
    await(OlvaPlaces::refresh("en"));
    EXPECT_EQ(OlvaPlaces::items().size(), OlvaPlaces::maxItems);
    EXPECT_EQ(Json::parse(preferences->text("olva.places.en")->toStdString()).size(),
              size_t(OlvaPlaces::maxItems));
    // The first entries of the long list and the 49 items after it, of which the strips show
    // 17 at the top and 16 at the bottom, and the pop-up the first of its 16: one picture each.
    const int wanted = OlvaPlaces::maxEntries + 17 + 16 + 1;
    QApplication::processEvents();
    int cards = 0;
    for (QWidget* card : shown.host->findChildren<QWidget*>("place-card"))
        cards += card->isVisibleTo(shown.host) ? 1 : 0;
    EXPECT_EQ(cards, wanted);
    ASSERT_TRUE(waitUntil([&] {
        return pictures.answered() >= wanted && OlvaPictures::downloadsRunning() == 0;
    })) << pictures.answered();
    EXPECT_EQ(pictures.answered(), wanted);
    EXPECT_LE(pictures.mostHeld(), OlvaPictures::maxDownloads);
    EXPECT_GE(pictures.mostHeld(), 2);
    EXPECT_LE(OlvaPictures::mostDownloads(), OlvaPictures::maxDownloads);
}

TEST_F(PlacesTest, HeavyPicturesShareTheBudgetAndVectorPicturesAreRefused) {
    PictureServer pictures(/*delayMs=*/5);
    // The rules on a smaller budget: two pictures of almost half of it decode at once, the rest
    // wait their turn.
    const qint64 capacity = OlvaPictures::budget().capacity();
    OlvaPictures::budget().setCapacity(8 * 1024 * 1024);
    const QByteArray heavy = pngBytes({1000, 1000});
    for (int i = 0; i < 6; ++i)
        pictures.serve(QStringLiteral("/heavy/%1.png").arg(i), heavy);
    const QByteArray svg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="4096" height="4096">)"
                           R"(<rect width="4096" height="4096" fill="red"/></svg>)";
    pictures.serve("/drawing.svg", svg, "image/svg+xml");
    pictures.serve("/drawing.png", svg);
    OlvaPictures::resetForTests();

    {
        std::vector<QCoro::Task<OlvaPictures::Picture>> loading;
        for (int i = 0; i < 6; ++i)
            loading.push_back(OlvaPictures::load(
                pictures.url(QStringLiteral("/heavy/%1.png").arg(i)), QSize(100, 100)));
        std::vector<OlvaPictures::Picture> loaded;
        for (auto& task : loading)
            loaded.push_back(await(std::move(task)));
        for (size_t i = 0; i < loaded.size(); ++i) {
            ASSERT_TRUE(loaded[i]) << i;
            EXPECT_EQ(loaded[i]->size(), QSize(100, 100)) << i;
        }
        EXPECT_LE(OlvaPictures::budget().mostUsed(), 8 * 1024 * 1024);
        EXPECT_GE(OlvaPictures::budget().mostUsed(), 1000 * 1000 * 4);
    }
    // Every share comes back once the pictures are dropped.
    OlvaPictures::resetForTests();
    EXPECT_EQ(OlvaPictures::budget().used(), 0);
    // A picture larger than half the budget never decodes.
    pictures.serve("/huge.png", pngBytes({2048, 2048}));
    EXPECT_FALSE(await(OlvaPictures::load(pictures.url("/huge.png"), QSize(200, 200))));
    OlvaPictures::budget().setCapacity(capacity);

    // Never drawn from a vector description, whatever the address or the type says.
    EXPECT_FALSE(await(OlvaPictures::load(pictures.url("/drawing.svg"))));
    EXPECT_FALSE(await(OlvaPictures::load(pictures.url("/drawing.png"))));
    EXPECT_TRUE(OlvaPictures::rasterFormat(svg).isEmpty());
    EXPECT_TRUE(OlvaPictures::decode(svg).isNull());
    EXPECT_EQ(OlvaPictures::rasterFormat(pngBytes({2, 2})), "png");
}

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
    const OlvaPictures::Picture loaded = await(OlvaPictures::load(base + "small.png"));
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->size(), QSize(64, 32));
    // Scaled down to the bound the caller shows it in, never up.
    const OlvaPictures::Picture fitted = await(OlvaPictures::load(base + "small.png", {16, 16}));
    ASSERT_TRUE(fitted);
    EXPECT_EQ(fitted->size(), QSize(16, 8));
    EXPECT_EQ(await(OlvaPictures::load(base + "small.png", {640, 640}))->size(), QSize(64, 32));
    EXPECT_FALSE(await(OlvaPictures::load(base + "wide.png")));
    EXPECT_FALSE(await(OlvaPictures::load(base + "big.png")));
    EXPECT_FALSE(await(OlvaPictures::load(base + "missing.png")));
    // Plain http to another machine is refused before anything is sent.
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("http://example.com/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("http://10.0.0.1/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("file:///tmp/a.png")));
    EXPECT_FALSE(OlvaPictures::allowed(QUrl("data:image/png;base64,AAAA")));
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("https://example.com/a.png")));
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("http://localhost:8787/a.png")));
    EXPECT_TRUE(OlvaPictures::allowed(QUrl("http://[::1]:8787/a.png")));
    EXPECT_FALSE(await(OlvaPictures::load("http://example.com/a.png")));
}
