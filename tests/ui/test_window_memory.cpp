// The window's place kept in the preferences, through a real top-level window.
#include "support/memory_preferences.h"
#include "ui/window_memory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace keywell;

namespace {

QRect screenArea() {
    return QGuiApplication::primaryScreen()->availableGeometry();
}

// A window as the host makes it: its first size and origin, hidden, then placed.
std::unique_ptr<QWidget> openWindow(test::MemoryPreferences& preferences) {
    auto window = std::make_unique<QWidget>();
    window->move(10, 10);
    window->resize(1280, 720);
    (new ui::WindowMemory(window.get(), preferences))->restore();
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    return window;
}

TEST(WindowMemory, TheWindowReopensWhereItWasLeftAndAlwaysFitsTheScreen) {
    test::MemoryPreferences preferences;
    const QString placeKey =
        QStringLiteral("window.place.") + QGuiApplication::primaryScreen()->name();
    const QRect area = screenArea();
    {
        // The first size is larger than this screen: fitted, frame included.
        auto window = openWindow(preferences);
        EXPECT_TRUE(
            area.contains(window->geometry().marginsAdded(ui::WindowMemory::frameAllowance)))
            << window->geometry().width() << "x" << window->geometry().height();
        window->setGeometry(100, 120, 500, 400);
        EXPECT_TRUE(QTest::qWaitFor([&] { return preferences.values.contains(placeKey); }, 5000));
        // A move just before closing counts, though its delayed write has not come yet.
        window->move(window->pos() + QPoint(20, 10));
        QCoreApplication::processEvents();
        window->close();
    }
    {
        auto window = openWindow(preferences);
        EXPECT_EQ(window->geometry(), QRect(120, 130, 500, 400));
        window->showMaximized();
        QTest::qWait(700);
        window->close();
    }
    {
        auto window = openWindow(preferences);
        EXPECT_TRUE(window->windowState() & Qt::WindowMaximized);
        EXPECT_EQ(window->normalGeometry(), QRect(120, 130, 500, 400));
    }
    // Text that is no place opens at the first size again.
    for (const char* text : {"1,2,3", "a,b,c,d", "0,0,0,0", "1,2,-5,10", "9999999999,0,10,10"}) {
        test::MemoryPreferences damaged;
        damaged.setText(QStringLiteral("window.screen"), QGuiApplication::primaryScreen()->name());
        damaged.setText(placeKey, QString::fromLatin1(text));
        damaged.setInteger(QStringLiteral("window.maximized"), 1);
        auto window = openWindow(damaged);
        EXPECT_FALSE(window->windowState() & Qt::WindowMaximized) << text;
        EXPECT_TRUE(area.contains(window->geometry())) << text;
        EXPECT_GT(window->width(), 500) << text;
    }
}

} // namespace
