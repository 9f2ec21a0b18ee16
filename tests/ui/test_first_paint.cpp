// Work held back until a window's first frame: the paint that releases it may come from any
// widget inside the one watched.
#include "ui/first_paint.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace keywell;

namespace {

constexpr int never = 600'000;

} // namespace

TEST(FirstPaint, RunsOnceAfterThePaintOfAWidgetInsideEvenWhenTheWatchedOneIsCovered) {
    QWidget window;
    window.resize(300, 200);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    // Opaque and covering the whole window, as the app's root does: the window paints nothing.
    auto* cover = new QWidget(&window);
    cover->setAutoFillBackground(true);
    layout->addWidget(cover);
    bool windowPainted = false;
    struct PaintSeen : QObject {
        bool* seen;
        explicit PaintSeen(bool* s) : seen(s) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint)
                *seen = true;
            return false;
        }
    } windowPaints(&windowPainted);
    window.installEventFilter(&windowPaints);

    int runs = 0;
    ui::afterFirstPaint(&window, never, [&runs] { ++runs; });
    EXPECT_EQ(runs, 0);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_TRUE(QTest::qWaitFor([&runs] { return runs > 0; }, 5000));
    EXPECT_FALSE(windowPainted);

    // Later frames do not run it again.
    cover->repaint();
    window.resize(320, 220);
    QTest::qWait(50);
    EXPECT_EQ(runs, 1);
}

TEST(FirstPaint, AWidgetNeverPaintedRunsItAtTheDeadlineAndADeletedOneNever) {
    QWidget hidden;
    int runs = 0;
    ui::afterFirstPaint(&hidden, 30, [&runs] { ++runs; });
    EXPECT_TRUE(QTest::qWaitFor([&runs] { return runs > 0; }, 5000));

    auto* gone = new QWidget;
    int goneRuns = 0;
    ui::afterFirstPaint(gone, 30, [&goneRuns] { ++goneRuns; });
    delete gone;
    QTest::qWait(100);
    EXPECT_EQ(goneRuns, 0);
    EXPECT_EQ(runs, 1);
}
