// Placements in the real app: never on PIN set-up, the lock screen or over a page or dialog; the
// pop-up waits for the home shell and holds the keyboard there until it is closed.
#include "app_fixture.h"
#include "family/views/places_host.h"
#include "screens/pin_pad.h"

#include <QApplication>
#include <QTest>
#include <QToolButton>

using namespace keywell;
using namespace keywell::test;

namespace {

class PlacementsInAppTest : public AppFixture {
protected:
    PlacementsInAppTest() {
        // What the service sent at an earlier start: a strip above, one below and a pop-up.
        preferences->setText("olva.places.en", R"([
            {"id": "top", "pos": "top", "title": "Save an encrypted backup"},
            {"id": "bottom", "pos": "bottom", "type": "quote", "text": "Stay safe"},
            {"id": "welcome", "pos": "popup", "title": "Welcome", "text": "One pop-up"}])");
        // The stored list only: no fetch.
        await(OlvaPlaces::start([](std::function<void()>) {}));
    }
    ~PlacementsInAppTest() override { OlvaPlaces::resetForTests(); }

    void startShown() {
        startWrapped();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        settle();
        host = window->findChild<OlvaPlacesHost*>();
        ASSERT_NE(host, nullptr);
    }
    void settle() {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        settle();
    }
    void typeDigits(const QString& digits) {
        for (const QChar digit : digits)
            key(Qt::Key(Qt::Key_0 + digit.digitValue()));
    }
    QString focusedName() const {
        QWidget* focused = QApplication::focusWidget();
        return focused != nullptr ? focused->objectName() : QString();
    }
    static bool inside(const QWidget* strip, const QWidget* widget) {
        return strip != nullptr && widget != nullptr && strip->isAncestorOf(widget);
    }
    bool anyPlacement() const {
        return host->topStrip() != nullptr || host->bottomStrip() != nullptr ||
               host->popup() != nullptr;
    }

    OlvaPlacesHost* host = nullptr;
};

} // namespace

TEST_F(PlacementsInAppTest, PinSetUpHasNoneAndThePopUpWaitsForTheShell) {
    startShown();
    ASSERT_EQ(homeName(), "pin-setup");
    EXPECT_FALSE(anyPlacement());
    // The keypad is where it is without placements, and every digit reaches it.
    typeDigits("1357");
    EXPECT_EQ(find<PinPad>("pin-pad")->value(), "1357");
    typeDigits("90");
    typeDigits("135790");
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeName() == "home-shell"; }, 10000));
    settle();

    ASSERT_NE(host->popup(), nullptr);
    ASSERT_NE(host->topStrip(), nullptr);
    ASSERT_NE(host->bottomStrip(), nullptr);
    auto* close = host->popup()->findChild<QToolButton*>("place-close");
    EXPECT_EQ(QApplication::focusWidget(), close);
    // The shell's "Lock now" is behind it: the keyboard cannot reach it.
    for (int i = 0; i < 3; ++i) {
        key(Qt::Key_Tab);
        EXPECT_TRUE(host->popup()->isAncestorOf(QApplication::focusWidget())) << i;
    }
    key(Qt::Key_L, Qt::ControlModifier);
    EXPECT_EQ(homeName(), "home-shell");
    key(Qt::Key_Escape);
    EXPECT_EQ(host->popup(), nullptr);
    EXPECT_NE(QApplication::focusWidget(), find("lock-now"));
}

TEST_F(PlacementsInAppTest, NoneOverAPageOrDialogNorOnTheLockScreen) {
    {
        AppLock lock;
        await(lock.setPin("246810"));
    }
    preferences->setText("olva.places.closed.welcome", OlvaPlaces::today());
    OlvaPlaces::resetForTests();
    await(OlvaPlaces::start([](std::function<void()>) {}));
    startShown();
    ASSERT_EQ(homeName(), "lock-screen");
    EXPECT_FALSE(anyPlacement());
    typeDigits("246810");
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeName() == "home-shell"; }, 10000));
    settle();
    ASSERT_NE(host->topStrip(), nullptr);
    EXPECT_EQ(host->popup(), nullptr);

    // The add sheet (a dialog of the shell) has the window to itself, and the strips return
    // when it closes.
    QTest::mouseClick(find<QAbstractButton>("fab-add"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(anyPlacement());
    key(Qt::Key_Escape);
    EXPECT_NE(host->topStrip(), nullptr);

    // Locking takes them away with the shell.
    key(Qt::Key_L, Qt::ControlModifier);
    ASSERT_EQ(homeName(), "lock-screen");
    EXPECT_FALSE(anyPlacement());
}

TEST_F(PlacementsInAppTest, StripsTakeTheirTurnInTheTabRoundAndGiveTheKeyboardBack) {
    {
        AppLock lock;
        await(lock.setPin("246810"));
    }
    preferences->setText("olva.places.closed.welcome", OlvaPlaces::today());
    OlvaPlaces::resetForTests();
    await(OlvaPlaces::start([](std::function<void()>) {}));
    startShown();
    typeDigits("246810");
    ASSERT_TRUE(QTest::qWaitFor([&] { return homeName() == "home-shell"; }, 10000));
    settle();
    ASSERT_NE(host->topStrip(), nullptr);
    ASSERT_NE(host->bottomStrip(), nullptr);

    // The round in reading order: the home's controls, the bottom strip below them, round to
    // the top strip above them and on into the home again; Shift+Tab walks it back.
    find("lock-now")->setFocus(Qt::TabFocusReason);
    QList<QWidget*> round;
    for (int i = 0; i < 80 && !inside(host->topStrip(), QApplication::focusWidget()); ++i) {
        key(Qt::Key_Tab);
        round << QApplication::focusWidget();
    }
    ASSERT_TRUE(inside(host->topStrip(), round.last())) << focusedName().toStdString();
    qsizetype firstBelow = 0;
    while (firstBelow < round.size() && !inside(host->bottomStrip(), round[firstBelow]))
        ++firstBelow;
    ASSERT_GT(firstBelow, 0);
    ASSERT_LT(firstBelow, round.size() - 1);
    QWidget* lastOfHome = round[firstBelow - 1];
    EXPECT_TRUE(inside(root, lastOfHome)) << lastOfHome->objectName().toStdString();
    for (qsizetype i = firstBelow; i < round.size() - 1; ++i)
        EXPECT_TRUE(inside(host->bottomStrip(), round[i])) << i;
    while (inside(host->topStrip(), QApplication::focusWidget()))
        key(Qt::Key_Tab);
    EXPECT_TRUE(inside(root, QApplication::focusWidget())) << focusedName().toStdString();
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(inside(host->topStrip(), QApplication::focusWidget()))
        << focusedName().toStdString();

    QWidget* close = round[firstBelow];
    // Its control shows that it has the keyboard.
    close->setFocus(Qt::TabFocusReason);
    settle();
    const QImage focusedLook = close->grab().toImage();
    lastOfHome->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_NE(close->grab().toImage(), focusedLook);
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), close);

    // Closing the strip from the keyboard: the keyboard goes back to where it came from.
    while (close->objectName() != "place-close") {
        key(Qt::Key_Tab);
        close = QApplication::focusWidget();
        ASSERT_TRUE(inside(host->bottomStrip(), close));
    }
    key(Qt::Key_Space);
    settle();
    EXPECT_EQ(host->bottomStrip(), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), lastOfHome) << focusedName().toStdString();
    // The round goes on from the home's last control to the top strip.
    key(Qt::Key_Tab);
    EXPECT_TRUE(inside(host->topStrip(), QApplication::focusWidget()))
        << focusedName().toStdString();
}
