// Where the window opens: the place it was left on its screen, fitted to the screens there are.
#include "ui/window_placement.h"

#include <gtest/gtest.h>

using namespace keywell::ui;

namespace {

constexpr QSize firstSize(1280, 720);
constexpr QPoint firstOrigin(10, 10);
// The frame is 8 left, 40 top, 8 right and 8 bottom. Each expected rect leaves this much space
// inside the screen, so the first origin of 10,10 becomes 10,40.
constexpr QMargins frame(8, 40, 8, 8);

// A screen of `width` x `height` physical pixels at `scale`, its top-left at (x, y) in the
// virtual desktop, with a panel of `panel` logical pixels along its top edge.
ScreenArea screen(const char* name, int x, int y, int width, int height, double scale,
                  int panel = 0) {
    // The int conversion truncates. 1366x768 at 1.25 gives 1092x614, and taking away the frame
    // leaves the 1076x566 expected below.
    const QRect logical(x, y, int(width / scale), int(height / scale));
    // The panel moves the top edge down and shortens the area. 1600x1000 at 2x with a panel of 32
    // gives (0, 32, 800, 468).
    return {QString::fromLatin1(name), logical.adjusted(0, panel, 0, 0)};
}

// `saved` maps a screen's name to the place the window last had on that screen. `lastScreen` names
// the entry to try first.
struct Case {
    const char* what;
    QList<ScreenArea> screens;
    QHash<QString, QRect> saved;
    QString lastScreen;
    QRect expected;
};

TEST(WindowPlacement, FitsTheSavedOrFirstPlaceIntoTheScreensThereAre) {
    // The expected rects follow from the frame. In "partly off the screen", an 800x600 window at
    // 900,500 on a 1280x800 screen moves to x = 1280-8-800 = 472 and y = 800-8-600 = 192. In "now
    // at 2x", HDMI-1 shrinks to 1280x720 at x 1920, so 1500x900 is cut to 1264x672 at 1928,40.
    const Case cases[] = {
        {"first start, 1920x1080 at 1x: the first size at the first origin",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.0)},
         {},
         {},
         QRect(10, 40, 1280, 720)},
        {"first start, 3840x2160 at 2x: the same logical size",
         {screen("eDP-1", 0, 0, 3840, 2160, 2.0)},
         {},
         {},
         QRect(10, 40, 1280, 720)},
        {"first start, 1600x1000 at 2x with a panel: no larger than the screen shows",
         {screen("eDP-1", 0, 0, 1600, 1000, 2.0, 32)},
         {},
         {},
         QRect(8, 72, 784, 420)},
        {"first start, 1920x1080 at 1.5x",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.5)},
         {},
         {},
         QRect(8, 40, 1264, 672)},
        {"first start, 1366x768 at 1.25x",
         {screen("LVDS-1", 0, 0, 1366, 768, 1.25)},
         {},
         {},
         QRect(8, 40, 1076, 566)},
        {"the primary's area does not start at 0, 0",
         {screen("DP-2", -1920, 0, 1920, 1080, 1.0)},
         {},
         {},
         QRect(-1910, 40, 1280, 720)},
        {"back where it was on the last screen",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.0), screen("HDMI-1", 1920, 0, 2560, 1440, 1.0)},
         {{"HDMI-1", QRect(2200, 300, 1500, 900)}, {"eDP-1", QRect(50, 60, 900, 600)}},
         "HDMI-1",
         QRect(2200, 300, 1500, 900)},
        {"the last screen is now at 2x: kept inside it",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.0), screen("HDMI-1", 1920, 0, 2560, 1440, 2.0)},
         {{"HDMI-1", QRect(2200, 300, 1500, 900)}},
         "HDMI-1",
         QRect(1928, 40, 1264, 672)},
        {"the last screen is gone: the place this window had on the one left",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.0)},
         {{"HDMI-1", QRect(2200, 300, 1500, 900)}, {"eDP-1", QRect(50, 60, 900, 600)}},
         "HDMI-1",
         QRect(50, 60, 900, 600)},
        {"the last screen is gone and no other one has a place: its size, at the first origin",
         {screen("eDP-1", 0, 0, 1600, 1000, 2.0)},
         {{"HDMI-1", QRect(2200, 300, 700, 400)}},
         "HDMI-1",
         QRect(10, 40, 700, 400)},
        {"saved partly off the screen (a smaller resolution now): moved in",
         {screen("eDP-1", 0, 0, 1280, 800, 1.0)},
         {{"eDP-1", QRect(900, 500, 800, 600)}},
         "eDP-1",
         QRect(472, 192, 800, 600)},
        {"saved left of and above the screen: moved in",
         {screen("eDP-1", 0, 0, 1920, 1080, 1.0)},
         {{"eDP-1", QRect(-500, -300, 800, 600)}},
         "eDP-1",
         QRect(8, 40, 800, 600)},
    };
    for (const Case& c : cases) {
        // Every case runs, and each failure prints that case's description.
        EXPECT_EQ(placeWindow(c.screens, c.saved, c.lastScreen, firstSize, firstOrigin, frame),
                  c.expected)
            << c.what;
    }
}

// fitInside is tried on every pairing of small or odd areas with huge, negative and tiny places.
TEST(WindowPlacement, TheWindowAndItsFrameAlwaysLieWithinTheScreen) {
    // Tiny and odd screens, huge and negative saved places.
    const QRect places[] = {QRect(0, 0, 100000, 100000), QRect(-100000, -100000, 1, 1),
                            QRect(5000, 5000, 300, 200), QRect(3, 4, 5, 6)};
    const QRect areas[] = {QRect(0, 0, 640, 480), QRect(-800, 200, 800, 300), QRect(0, 0, 30, 60),
                           QRect(100, 100, 17, 49)};
    for (const QRect& area : areas) {
        for (const QRect& place : places) {
            const QRect fitted = fitInside(place, area, frame);
            // The second condition covers a screen smaller than its frame. None of these areas is
            // that small: the 17x49 area still leaves 1x1, so containment must hold for each of
            // them.
            EXPECT_TRUE(area.contains(fitted.marginsAdded(frame)) ||
                        area.marginsRemoved(frame).isEmpty())
                << area.x() << "," << area.y() << " " << place.x() << "," << place.y();
            // A fitted window keeps at least one pixel each way, even for a 1x1 place or a 1x1
            // space.
            EXPECT_GE(fitted.width(), 1);
            EXPECT_GE(fitted.height(), 1);
        }
    }
    // With no screens there is nothing to fit into, so the first size and origin come back
    // unchanged, with 10,10 not moved down for the frame.
    EXPECT_EQ(placeWindow({}, {}, {}, firstSize, firstOrigin, frame),
              QRect(firstOrigin, firstSize));
}

} // namespace

// The first window is about two thirds of the screen's room each way, within limits, and never
// larger than the room.
TEST(WindowPlacement, TheFirstSizeFollowsTheScreen) {
    // These cases trace the rule. 1920x1040 gives 1280x693 (693.3 truncated). 1280x680 raises a
    // height of 453 to 540, and 800x560 raises a width of 533 to 720. 3840x2100 is capped at
    // 1600x1000. 640x440 is below those minimums, so the result is the room itself.
    const struct {
        QSize room, first;
    } cases[] = {
        {{1920, 1040}, {1280, 693}}, {{3840, 2100}, {1600, 1000}}, {{1280, 680}, {853, 540}},
        {{800, 560}, {720, 540}},    {{640, 440}, {640, 440}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(firstWindowSize(c.room), c.first) << c.room.width() << "x" << c.room.height();
}
