// The whole-interface zoom around the real root, driven by events delivered as the window system
// delivers them: to the widget under the point of the window (the control itself at 100 %, the
// graphics view's viewport while magnified).
#include "app_fixture.h"
#include "screens/pin_pad.h"
#include "ui/dialog.h"

#include <QAccessible>
#include <QGraphicsView>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QToolTip>

using namespace keywell;
using namespace keywell::test;

namespace {

class ZoomInAppTest : public AppFixture {
protected:
    void startShell() {
        {
            AppLock lock;
            await(lock.setPin("246810"));
        }
        startWrapped();
        await(root->services().lock->tryPin("246810"));
        ASSERT_EQ(homeName(), "home-shell");
        // Enough accounts for the search field to show.
        for (int i = 0; i < 5; ++i)
            await(root->services().vault->add(
                testAccount(QString::number(i), QStringLiteral("Issuer %1").arg(i))));
        QApplication::processEvents();
    }

    // Where a control of the root shows, in the zoom's coordinates.
    QPoint at(QWidget* control) const {
        return zoom->childToZoom(QPointF(control->mapTo(root, control->rect().center()))).toPoint();
    }
    QPoint centre() const { return zoom->rect().center(); }

    // The widget that the window system hands an event at this point to, and the point in it.
    std::pair<QWidget*, QPoint> receiver(QPoint inZoom) const {
        const QPoint inWindow = zoom->mapTo(window, inZoom);
        QWidget* widget = window->childAt(inWindow);
        if (widget == nullptr)
            widget = window;
        return {widget, widget->mapFrom(window, inWindow)};
    }

    void wheel(int units, QPoint inZoom, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        const auto [widget, local] = receiver(inZoom);
        QWheelEvent event(local, widget->mapToGlobal(local), QPoint(), QPoint(0, units),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(widget, &event);
    }

    void pinch(double delta, QPoint inZoom) {
        const auto [widget, local] = receiver(inZoom);
        QNativeGestureEvent event(Qt::ZoomNativeGesture, QPointingDevice::primaryPointingDevice(),
                                  2, local, local, widget->mapToGlobal(QPointF(local)), delta,
                                  QPointF());
        QApplication::sendEvent(widget, &event);
    }

    void click(QPoint inZoom) {
        const auto [widget, local] = receiver(inZoom);
        QTest::mouseClick(widget, Qt::LeftButton, {}, local);
    }

    void hover(QPoint inZoom) {
        const auto [widget, local] = receiver(inZoom);
        QMouseEvent move(QEvent::MouseMove, QPointF(local), widget->mapToGlobal(QPointF(local)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &move);
    }

    QPoint scrolled() const {
        return {zoom->view()->horizontalScrollBar()->value(),
                zoom->view()->verticalScrollBar()->value()};
    }

    QPushButton* pill() const { return zoom->resetButton(); }
};

} // namespace

TEST_F(ZoomInAppTest, MagnificationFollowsWheelAndPinchWithinItsLimitsAndThePillResets) {
    startWrapped();
    ASSERT_NE(zoom, nullptr);
    EXPECT_EQ(zoom->objectName(), "olva-zoom");
    EXPECT_EQ(pill()->objectName(), "olva-zoom-reset");
    // At 100 % the root is an ordinary child: nothing is drawn through the scene.
    EXPECT_FALSE(zoom->isEmbedded());
    EXPECT_EQ(root->parentWidget(), zoom);
    EXPECT_FALSE(pill()->isVisible());

    // Below the 0.01 threshold nothing changes: no pill, no panning.
    pinch(0.005, centre());
    EXPECT_NEAR(zoom->transformScale(), 1.005, 1e-9);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    EXPECT_FALSE(pill()->isVisible());
    EXPECT_FALSE(zoom->panning());
    EXPECT_EQ(zoom->view()->dragMode(), QGraphicsView::NoDrag);
    const QPoint before = scrolled();
    wheel(-360, centre(), Qt::NoModifier);
    EXPECT_EQ(scrolled(), before);

    // 2.345 reads rounded, not truncated, in the top-right corner.
    zoom->reset();
    pinch(1.345, centre());
    EXPECT_NEAR(zoom->scale(), 2.345, 1e-9);
    EXPECT_TRUE(pill()->isVisible());
    EXPECT_EQ(pill()->text(), QString::fromUtf8("235%  \u2192  100%"));
    EXPECT_TRUE(zoom->panning());
    const QRect viewport(zoom->view()->viewport()->mapTo(zoom, QPoint(0, 0)),
                         zoom->view()->viewport()->size());
    EXPECT_EQ(pill()->geometry().right(), viewport.right() - 10);
    EXPECT_EQ(pill()->y(), viewport.top() + 6);

    // Limits: never above 4.0 or below 1.0; back at 1.0 the root is a child again.
    for (int i = 0; i < 12; ++i)
        wheel(120, centre());
    EXPECT_DOUBLE_EQ(zoom->scale(), OlvaZoom::maxScale);
    EXPECT_EQ(pill()->text(), QString::fromUtf8("400%  \u2192  100%"));
    for (int i = 0; i < 20; ++i)
        wheel(-120, centre());
    EXPECT_DOUBLE_EQ(zoom->scale(), OlvaZoom::minScale);
    EXPECT_FALSE(pill()->isVisible());
    EXPECT_FALSE(zoom->isEmbedded());

    // The pill, clicked, returns to 100 % and goes.
    wheel(240, centre());
    EXPECT_NEAR(zoom->scale(), std::sqrt(2.0), 1e-9);
    click(pill()->geometry().center());
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    EXPECT_DOUBLE_EQ(zoom->transformScale(), 1.0);
    EXPECT_FALSE(pill()->isVisible());
    EXPECT_FALSE(zoom->isEmbedded());
}

TEST_F(ZoomInAppTest, ThePointUnderThePointerStaysUnderItAndOnlyAMagnifiedViewPans) {
    startWrapped();
    auto* key = find<QPushButton>("pin-5");
    ASSERT_NE(key, nullptr);
    const QPoint before = at(key);
    wheel(480, before);
    EXPECT_NEAR(zoom->scale(), 2.0, 1e-9);
    EXPECT_LE((at(key) - before).manhattanLength(), 2);

    // Dragging an empty area pans while magnified.
    const QPoint empty(30, zoom->height() - 30);
    const QPoint start = scrolled();
    auto [viewport, local] = receiver(empty);
    ASSERT_EQ(viewport, zoom->view()->viewport());
    QTest::mousePress(viewport, Qt::LeftButton, {}, local);
    const QPointF to = QPointF(local + QPoint(60, 40));
    QMouseEvent drag(QEvent::MouseMove, to, viewport->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &drag);
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to.toPoint());
    EXPECT_NE(scrolled(), start);
}

TEST_F(ZoomInAppTest, AtTwoHundredPercentAClickOnAPinKeyEntersItsDigit) {
    startWrapped();
    auto* pad = root->findChild<PinPad*>();
    ASSERT_NE(pad, nullptr);
    auto* five = find<QPushButton>("pin-5");
    wheel(480, at(five));
    ASSERT_NEAR(zoom->scale(), 2.0, 1e-9);
    // The key is drawn at twice its size, and a click on it enters its digit.
    const QPointF left = zoom->childToZoom(QPointF(five->mapTo(root, QPoint(0, 0))));
    const QPointF right = zoom->childToZoom(QPointF(five->mapTo(root, QPoint(five->width(), 0))));
    EXPECT_NEAR(right.x() - left.x(), 2.0 * five->width(), 0.5);
    click(at(five));
    EXPECT_EQ(pad->value(), "5");
    click(at(find<QPushButton>("pin-2")));
    EXPECT_EQ(pad->value(), "52");
}

TEST_F(ZoomInAppTest, TypingAndInputMethodsReachAFieldClickedWhileMagnifiedAndKeysZoom) {
    startShell();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    auto* search = find<QLineEdit>("codes-search");
    ASSERT_NE(search, nullptr);
    wheel(480, at(search));
    ASSERT_TRUE(zoom->panning());
    click(at(search));
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "mail");
    EXPECT_EQ(search->text(), "mail");
    QInputMethodEvent composed;
    composed.setCommitString(QString::fromUtf8("\u00e9"));
    QApplication::sendEvent(QGuiApplication::focusObject(), &composed);
    EXPECT_EQ(search->text(), QString::fromUtf8("mail\u00e9"));

    // Ctrl + "0" resets, "+" (or "=") and "-" step; the field keeps its focus and text across
    // the change between drawn-through-the-view and plain.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_0, Qt::ControlModifier);
    EXPECT_DOUBLE_EQ(zoom->scale(), 1.0);
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_NEAR(zoom->scale(), 1.25, 1e-9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Equal, Qt::ControlModifier);
    EXPECT_NEAR(zoom->scale(), 1.5625, 1e-9);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_NEAR(zoom->scale(), 1.25, 1e-9);
    EXPECT_TRUE(search->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "!");
    EXPECT_EQ(search->text(), QString::fromUtf8("mail\u00e9!"));
}

TEST_F(ZoomInAppTest, ADialogOpenedWhileMagnifiedIsMagnifiedAndAnswersClicks) {
    startShell();
    wheel(480, centre());
    ASSERT_NEAR(zoom->scale(), 2.0, 1e-9);
    auto asking = ui::Dialog::confirm(root->home(), "Delete?", "Really?", "Cancel", "Delete");
    QApplication::processEvents();
    auto* action = find<QPushButton>("dialog-action");
    ASSERT_NE(action, nullptr);
    // Inside the magnified root, so drawn at twice its size.
    EXPECT_TRUE(root->isAncestorOf(action));
    const QPointF left = zoom->childToZoom(QPointF(action->mapTo(root, QPoint(0, 0))));
    const QPointF right =
        zoom->childToZoom(QPointF(action->mapTo(root, QPoint(action->width(), 0))));
    EXPECT_NEAR(right.x() - left.x(), 2.0 * action->width(), 0.5);
    zoom->view()->ensureVisible(QRectF(action->mapTo(root, QPoint(0, 0)), action->size()));
    click(at(action));
    EXPECT_TRUE(await(std::move(asking)));
}

TEST_F(ZoomInAppTest, TooltipsAndTheAccessibilityTreeStillFindTheControlsWhileMagnified) {
    startShell();
    // The add button: the lock button sits in the corner where the pill now shows.
    auto* add = find<QPushButton>("fab-add");
    wheel(480, at(add));
    ASSERT_TRUE(zoom->isEmbedded());
    hover(at(add));
    const auto [viewport, local] = receiver(at(add));
    QHelpEvent help(QEvent::ToolTip, local, viewport->mapToGlobal(local));
    QApplication::sendEvent(viewport, &help);
    EXPECT_EQ(QToolTip::text(), add->toolTip());

    // From the window down to the control by its name, and back up to the window.
    std::function<QAccessibleInterface*(QAccessibleInterface*)> search =
        [&](QAccessibleInterface* node) -> QAccessibleInterface* {
        if (node == nullptr)
            return nullptr;
        if (node->object() == add)
            return node;
        for (int i = 0; i < node->childCount(); ++i) {
            if (QAccessibleInterface* found = search(node->child(i)))
                return found;
        }
        return nullptr;
    };
    QAccessibleInterface* found = search(QAccessible::queryAccessibleInterface(window));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->text(QAccessible::Name), add->accessibleName());
    QAccessibleInterface* up = found;
    while (up->parent() != nullptr && up->object() != window)
        up = up->parent();
    EXPECT_EQ(up->object(), window);
}
