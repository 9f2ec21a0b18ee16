/*
 * Tests for the kit's widgets. Most of them cover overlays (Dialog, BottomSheet, Page,
 * MessageBar), which are created against a screen widget but end up as non-window children of the
 * root that markOverlayHost marked. Each overlay's exec or show hands back a QCoro task that ends
 * through the event loop, and the overlay goes away with the screen or root it came from. Host
 * builds that root and screen. finished() pumps the loop so a result can arrive. Further tests
 * check plain-text display, reading-order tab stops, badge, navigation bar, countdown ring, emoji
 * pictures and a chooser's wheel handling.
 */
#include "ui/badge.h"
#include "ui/bottom_nav_bar.h"
#include "ui/bottom_sheet.h"
#include "ui/chooser_box.h"
#include "ui/countdown_ring.h"
#include "ui/dialog.h"
#include "ui/emoji_picture.h"
#include "ui/first_focus.h"
#include "ui/floating_button.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"
#include "ui/page.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QCursor>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <chrono>
#include <gtest/gtest.h>
#include <optional>
#include <thread>

using namespace keywell::ui;

namespace {

// A root with a child screen, as the app has; overlays go into the root.
struct Host {
    // The root is marked before any overlay is opened, so overlays created against the screen can
    // find it. It is shown at 800x600, the size the geometry checks below rely on.
    Host() : root(new QWidget), screen(new QWidget(root.get())) {
        markOverlayHost(root.get());
        root->resize(800, 600);
        root->show();
    }
    // Destroying the Host destroys the root, and with it the screen and any overlays inside. A
    // test that deletes the screen itself leaves this pointer dangling, but Qt has already removed
    // that child from the root, so nothing is deleted twice.
    std::unique_ptr<QWidget> root;
    QWidget* screen;
};

// Overlays hand their result over through the event loop.
template <typename T> bool finished(const QCoro::Task<T>& task) {
    // The loop is bounded at five passes, so a task that never ends makes the caller's expectation
    // fail instead of hanging the test.
    for (int i = 0; i < 5 && !task.isReady(); ++i)
        QCoreApplication::processEvents();
    return task.isReady();
}

} // namespace

// A dialog created on the screen must be reparented to the root, cover the root's whole rect and
// follow it when the root is resized.
TEST(Overlays, LiveInsideTheRootNotAsWindows) {
    Host host;
    auto* dialog = new Dialog(host.screen, "Title", "Text");
    dialog->addButton("Cancel", QString(), Dialog::ButtonStyle::Text);
    auto task = dialog->exec();
    EXPECT_EQ(dialog->parentWidget(), host.root.get());
    EXPECT_FALSE(dialog->isWindow());
    EXPECT_EQ(dialog->geometry(), host.root->rect());
    host.root->resize(640, 480);
    EXPECT_EQ(dialog->geometry(), host.root->rect());
    // The button added with an empty key is found under the object name "dialog-cancel". Clicking
    // it must end the exec task.
    QTest::mouseClick(host.root->findChild<QPushButton*>("dialog-cancel"), Qt::LeftButton);
    EXPECT_TRUE(finished(task));
}

// Four ways of leaving a confirm dialog; only the action button yields true.
TEST(Overlays, ConfirmIsTrueOnlyForTheRedAction) {
    const struct {
        const char* press; // a button's key, "backdrop" or "escape"
        bool expected;
    } cases[] = {
        {"dialog-action", true}, {"dialog-cancel", false}, {"backdrop", false}, {"escape", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.press);
        Host host;
        auto task =
            Dialog::confirm(host.screen, "Delete this account?", "Sure?", "Cancel", "Delete");
        auto* action = host.root->findChild<QPushButton*>("dialog-action");
        ASSERT_NE(action, nullptr);
        // The action button carries the "variant" property with the value "danger".
        EXPECT_EQ(action->property("variant").toString(), "danger");
        const QString press = c.press;
        // The dialog fills the root, so a click at (2,2) lands in its corner, which the test
        // treats as the backdrop rather than the panel.
        if (press == "backdrop")
            QTest::mouseClick(host.root->findChild<Dialog*>(), Qt::LeftButton, {}, QPoint(2, 2));
        else if (press == "escape")
            QTest::keyClick(host.root->findChild<Dialog*>(), Qt::Key_Escape);
        else
            QTest::mouseClick(host.root->findChild<QPushButton*>(press), Qt::LeftButton);
        ASSERT_TRUE(finished(task));
        // The task is already ready here, so waitFor returns its value without blocking.
        EXPECT_EQ(QCoro::waitFor(task), c.expected);
    }
}

// The finished signal must fire while the dialog's fields still exist. Otherwise the slot below
// would read a deleted field.
TEST(Overlays, DialogFieldsAreReadableWhenTheResultArrives) {
    Host host;
    auto* dialog = new Dialog(host.screen, "Rename");
    QLineEdit* field = dialog->addField("Account", "old", "rename-label");
    dialog->addButton("Save", "save", Dialog::ButtonStyle::Filled);
    QString seen;
    QObject::connect(dialog, &Overlay::finished, [&] { seen = field->text(); });
    auto task = dialog->exec();
    field->setText("new");
    QTest::mouseClick(host.root->findChild<QPushButton*>("dialog-save"), Qt::LeftButton);
    // The result is the clicked button's key, "save", not its label.
    EXPECT_EQ(QCoro::waitFor(task), "save");
    EXPECT_EQ(seen, "new");
}

// The root is destroyed while the sheet is still open. The awaiting task must still end, with an
// empty string.
TEST(Overlays, AwaitersHearTheEndWhenTheRootGoesFirst) {
    auto host = std::make_unique<Host>();
    auto* sheet = new BottomSheet(host->screen);
    sheet->addEntry(Icon::Pencil, "Rename", "rename");
    auto task = sheet->exec();
    host.reset();
    ASSERT_TRUE(finished(task));
    EXPECT_EQ(QCoro::waitFor(task), "");
}

TEST(Overlays, GoAwayWithTheHomeTheyWereOpenedFrom) {
    // As when the app locks: the home is replaced, and whatever it opened (also over a page or
    // over another overlay) ends dismissed instead of living on unseen under the new home.
    const struct { const char* opener; } cases[] = {{"home"}, {"page"}, {"sheet"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opener);
        Host host;
        const QString opener = c.opener;
        // The anchor is the widget the dialog is opened from: the screen, a page shown over it, or
        // the panel of a sheet shown over it.
        QWidget* anchor = host.screen;
        std::optional<QCoro::Task<QStringList>> pageTask;
        std::optional<QCoro::Task<QString>> sheetTask;
        if (opener == "page") {
            auto* page = new Page(host.screen, "Page");
            pageTask.emplace(page->exec());
            anchor = page;
        } else if (opener == "sheet") {
            auto* sheet = new BottomSheet(host.screen);
            sheet->addEntry(Icon::Pencil, "Rename", "rename");
            sheetTask.emplace(sheet->exec());
            anchor = sheet->panel();
        }
        auto* dialog = new Dialog(anchor, "Rename");
        QLineEdit* field = dialog->addField("Account", "old", "rename-label");
        dialog->addButton("Save", "save", Dialog::ButtonStyle::Filled);
        const QPointer<Dialog> open(dialog);
        auto task = dialog->exec();
        // Focus is placed inside the dialog, so the teardown also runs while one of its children
        // holds focus.
        field->setFocus();
        // The overlays are children of the root, not of the screen, so they survive this delete
        // unless they follow their opener away.
        delete host.screen;
        // Each layer goes at its own deferred deletion.
        for (int i = 0; i < 5 && !open.isNull(); ++i) {
            // Deferred deletes are flushed explicitly, since processEvents alone may leave them
            // queued. Up to five rounds give stacked layers, such as a sheet and then the dialog
            // on it, time to go one after another.
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        ASSERT_TRUE(finished(task));
        EXPECT_EQ(QCoro::waitFor(task), "");
        EXPECT_TRUE(open.isNull());
        // Nothing opened from the old screen may be left in the root, neither overlays nor pages.
        EXPECT_EQ(host.root->findChildren<Overlay*>().size(), 0);
        EXPECT_EQ(host.root->findChildren<Page*>().size(), 0);
    }
}

TEST(Overlays, SheetEndsWithTheChosenEntrysWord) {
    Host host;
    auto* sheet = new BottomSheet(host.screen);
    sheet->addEntry(Icon::ArrowUp, "Move up", "up");
    sheet->addEntry(Icon::Bin, "Delete", "delete", true);
    auto task = sheet->exec();
    // The sheet's panel sits flush with the root's bottom edge.
    EXPECT_EQ(sheet->panel()->geometry().bottom(), host.root->rect().bottom());
    // Each entry's button is named "sheet-" followed by its key, so "delete" is found as
    // "sheet-delete", and the task ends with that key.
    QTest::mouseClick(host.root->findChild<QPushButton*>("sheet-delete"), Qt::LeftButton);
    EXPECT_EQ(QCoro::waitFor(task), "delete");
}

TEST(Overlays, OutsideTextIsShownAsItIs) {
    // An issuer from a web page's link, a title from the service: markup in them is text, and a
    // '&' on a button is no keyboard mnemonic.
    const QString markup = QStringLiteral("<img src=file:///etc/hosts><font color=red>BANK</font>");
    const QString amp = QStringLiteral("Tom & Jerry <b>Co</b>");
    Host host;
    auto* dialog = new Dialog(host.screen, markup, markup);
    dialog->addField(amp, QString(), "field");
    QPushButton* button = dialog->addButton(amp, "action", Dialog::ButtonStyle::Filled);
    auto answer = dialog->exec();
    // The message text and its action button both carry outside text.
    auto message = MessageBar::show(host.screen, QStringLiteral("Added: ") + markup, 10000, amp);
    auto* sheet = new BottomSheet(host.screen);
    sheet->addEntry(Icon::Bin, QColor(Qt::red), amp, markup, "two");
    sheet->addEntry(Icon::Bin, amp, "one");
    auto chosen = sheet->exec();
    const QList<QLabel*> labels = host.root->findChildren<QLabel*>();
    // Every label in the root, across the dialog, the message and the sheet, must use plain text,
    // so none of them interprets the markup.
    EXPECT_GE(labels.size(), 6);
    for (const QLabel* label : labels) {
        SCOPED_TRACE(label->text().toStdString());
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_EQ(host.root->findChild<QLabel*>("dialog-text")->text(), markup);
    // Three buttons that show outside text: a dialog button, the message action and a sheet entry.
    for (const QAbstractButton* entry :
         {static_cast<QAbstractButton*>(button),
          static_cast<QAbstractButton*>(host.root->findChild<QPushButton*>("message-action")),
          static_cast<QAbstractButton*>(host.root->findChild<QPushButton*>("sheet-one"))}) {
        ASSERT_NE(entry, nullptr);
        EXPECT_TRUE(entry->shortcut().isEmpty());
        // The '&' is doubled, so it is drawn as a literal ampersand and gives the button no
        // shortcut. The tags stay as written.
        EXPECT_EQ(entry->text(), QStringLiteral("Tom && Jerry <b>Co</b>"));
    }
    // plainToolTip escapes HTML and wraps the result in a paragraph. For example, "&" becomes
    // "&amp;" and "<b>" becomes "&lt;b&gt;". An empty string stays empty.
    EXPECT_EQ(plainToolTip(amp), QStringLiteral("<p>Tom &amp; Jerry &lt;b&gt;Co&lt;/b&gt;</p>"));
    EXPECT_EQ(plainToolTip(QString()), QString());
    // All three overlays are ended before Host goes, so each of their tasks is seen to finish.
    sheet->finish(QString());
    dialog->finish(QString());
    MessageBar::current(host.screen)->dismiss();
    EXPECT_TRUE(finished(chosen) && finished(answer) && finished(message));
}

TEST(MessageBar, ShowsForItsDurationAndReportsItsAction) {
    Host host;
    // With a 30 ms display time, the bar times out on its own, and a timeout yields false.
    auto timedOut = MessageBar::show(host.screen, "Saved", 30);
    ASSERT_NE(MessageBar::current(host.screen), nullptr);
    EXPECT_FALSE(MessageBar::current(host.screen)->isWindow());
    EXPECT_FALSE(QCoro::waitFor(timedOut));
    // The bar removes itself by deferred deletion. Only after that is flushed does current()
    // return null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(MessageBar::current(host.screen), nullptr);

    // The 10 s display time keeps the bar up long enough for the click. Pressing its action yields
    // true.
    auto withAction = MessageBar::show(host.screen, "Deleted", 10000, "Undo");
    QTest::mouseClick(host.root->findChild<QPushButton*>("message-action"), Qt::LeftButton);
    EXPECT_TRUE(QCoro::waitFor(withAction));
}

TEST(MessageBar, ANewMessageReplacesTheShownOne) {
    Host host;
    // A second show on the same screen must end the first with false and leave only the new text
    // on display.
    auto first = MessageBar::show(host.screen, "One", 10000);
    auto second = MessageBar::show(host.screen, "Two", 10000);
    ASSERT_TRUE(finished(first));
    EXPECT_FALSE(QCoro::waitFor(first));
    EXPECT_EQ(MessageBar::current(host.screen)->findChild<QLabel*>("message-text")->text(), "Two");
}

TEST(MessageBar, DisplayTimeRunsFromTheFirstDrawing) {
    // A window too busy to draw (a long list being built) must not eat the message's time.
    Host host;
    // The thread sleeps for 120 ms, three times the 40 ms display time, without drawing. The bar
    // must still be visible afterwards, because its time counts from its first paint and not from
    // the call to show.
    auto shown = MessageBar::show(host.screen, "Code copied", 40);
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    QCoreApplication::processEvents();
    MessageBar* bar = MessageBar::current(host.screen);
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->displayMs(), 40);
    EXPECT_FALSE(QCoro::waitFor(shown));
}

// Each case below either presses a button or deletes the screen, then checks whether the bar is
// gone and whether its task has ended with the expected value.
TEST(MessageBar, GoesWithItsScreenOrStaysUntilActedOn) {
    const struct {
        const char* what;
        bool fromHost; // shown on the host itself rather than from a screen on it
        int displayMs;
        const char* press; // button pressed, or nullptr: the screen goes instead
        bool expectedResult;
        bool expectedGone;
    } cases[] = {
        {"screen goes", false, 10000, nullptr, false, true},
        {"host message outlives the screen", true, 10000, nullptr, false, false},
        {"kept message is closed", false, MessageBar::keptUntilActed, "message-close", false, true},
        {"kept message is acted on", false, MessageBar::keptUntilActed, "message-action", true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Host host;
        auto shown = MessageBar::show(c.fromHost ? host.root.get() : host.screen, "Update ready",
                                      c.displayMs, "Restart now");
        // The bar is looked up through the root even when shown from the screen, because it lives
        // in the root.
        const QPointer<MessageBar> bar = MessageBar::current(host.root.get());
        ASSERT_NE(bar, nullptr);
        // Only a bar kept until acted on has a close button.
        EXPECT_EQ(bar->findChild<QToolButton*>("message-close") != nullptr,
                  c.displayMs == MessageBar::keptUntilActed);
        if (c.press != nullptr)
            QTest::mouseClick(bar->findChild<QAbstractButton*>(c.press), Qt::LeftButton);
        else
            delete host.screen;
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(bar.isNull(), c.expectedGone);
        // A bar that stays has not ended, so its task must still be pending.
        EXPECT_EQ(finished(shown), c.expectedGone);
        if (c.expectedGone) {
            EXPECT_EQ(QCoro::waitFor(shown), c.expectedResult);
        }
    }
}

TEST(Overlays, DialogMakesRoomForALineThatAppearsUnderItsFields) {
    // An error line shown under the fields takes new room; the fields keep their height.
    Host host;
    auto* dialog = new Dialog(host.screen, "Backup password");
    QLineEdit* first = dialog->addField("Password", QString(), "password-1");
    QLineEdit* second = dialog->addField("Same password again", QString(), "password-2");
    auto* error = new QLabel("Use a password of at least 8 characters.");
    error->setWordWrap(true);
    error->setVisible(false);
    // The error label is added hidden. Showing it later must make the panel grow instead of
    // squeezing the fields.
    dialog->addWidget(error);
    dialog->addButton("OK", "ok", Dialog::ButtonStyle::Filled);
    auto task = dialog->exec();
    QCoreApplication::processEvents();
    const int fieldHeight = first->height();
    const int panelHeight = dialog->panel()->height();
    error->setVisible(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(first->height(), fieldHeight);
    EXPECT_EQ(second->height(), fieldHeight);
    EXPECT_GT(dialog->panel()->height(), panelHeight);
    // The wrapped error line gets at least the height it needs at its width.
    EXPECT_GE(error->height(), error->heightForWidth(error->width()));
    dialog->finish(QString());
}

// For a dialog and for a page, Tab from the last control and Backtab from the first field must
// stay inside the layer. The "Under" button on the screen must never be reached.
TEST(Overlays, TabGoesRoundTheLayerNeverToTheScreenUnderIt) {
    for (const char* layer : {"dialog", "page"}) {
        SCOPED_TRACE(layer);
        Host host;
        auto* under = new QPushButton("Under", host.screen);
        under->show();
        QLineEdit* field = nullptr;
        QWidget* last = nullptr;
        std::optional<QCoro::Task<QString>> dialogTask;
        std::optional<QCoro::Task<QStringList>> pageTask;
        if (QString(layer) == "dialog") {
            auto* dialog = new Dialog(host.screen, "Rename");
            field = dialog->addField("Account", "", "rename-label");
            dialog->addButton("Cancel", QString(), Dialog::ButtonStyle::Text);
            last = dialog->addButton("Save", "save", Dialog::ButtonStyle::Filled);
            dialogTask.emplace(dialog->exec());
        } else {
            auto* page = new Page(host.screen, "Enter a setup key");
            field = new QLineEdit;
            page->body()->addWidget(field);
            last = new QPushButton("Add account");
            page->body()->addWidget(last);
            pageTask.emplace(page->exec());
        }
        // The root is made the active window so that focus moves and key clicks take effect.
        QApplication::setActiveWindow(host.root.get());
        last->setFocus(Qt::TabFocusReason);
        QTest::keyClick(last, Qt::Key_Tab);
        QWidget* afterLast = QApplication::focusWidget();
        EXPECT_NE(afterLast, under);
        // The focus must land on a widget in the root that is neither the screen nor inside it,
        // which means it lands on the layer.
        EXPECT_TRUE(afterLast != nullptr && afterLast->window() == host.root.get() &&
                    afterLast != host.screen && !host.screen->isAncestorOf(afterLast));
        field->setFocus(Qt::TabFocusReason);
        // Backtab from the first field must wrap within the layer as well.
        QTest::keyClick(field, Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_NE(QApplication::focusWidget(), under);
        EXPECT_FALSE(host.screen->isAncestorOf(QApplication::focusWidget()));
    }
}

// Reading order where a control's own place misleads: a small control beside a tall one is on
// its line, keys inside a focusable keypad go row by row, and the controls of a scrolling area stay
// together where the area shows, whether they are scrolled into view or not.
TEST(Kit, TabStopsGoInReadingOrder) {
    QWidget window;
    window.resize(300, 400);
    auto* column = new QVBoxLayout(&window);
    const auto button = [](const QString& name, QWidget* parent) {
        auto* made = new QPushButton(name, parent);
        made->setObjectName(name);
        made->setFixedHeight(40);
        return made;
    };
    // A line of a tall control and a smaller one that sits higher.
    auto* lineBox = new QWidget(&window);
    // The line is 48 px high. The 40 px "top" button, centred, spans y 4 to 44. The 16 px "small"
    // button, aligned to the top, spans y 0 to 16. "small" starts higher, yet it must come after
    // "top" because both are on one line.
    lineBox->setFixedHeight(48);
    auto* line = new QHBoxLayout(lineBox);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(button("top", lineBox), 0, Qt::AlignVCenter);
    auto* small = button("small", lineBox);
    small->setFixedHeight(16);
    line->addWidget(small, 0, Qt::AlignTop);
    column->addWidget(lineBox);
    auto* keypad = new QWidget(&window);
    // The keypad takes focus itself, so it is a tab stop before its keys.
    keypad->setFocusPolicy(Qt::StrongFocus);
    keypad->setObjectName("keypad");
    auto* grid = new QGridLayout(keypad);
    for (int key = 1; key <= 6; ++key)
        grid->addWidget(button("key" + QString::number(key), keypad), (key - 1) / 3, (key - 1) % 3);
    column->addWidget(keypad);
    auto* scroll = new QScrollArea(&window);
    // The scroll area itself is no tab stop. Only its rows are.
    scroll->setFocusPolicy(Qt::NoFocus);
    scroll->setWidgetResizable(true);
    // Five 40 px rows do not fit in 100 px, so some rows are always out of view.
    scroll->setFixedHeight(100);
    auto* content = new QWidget;
    auto* rows = new QVBoxLayout(content);
    for (int row = 1; row <= 5; ++row)
        rows->addWidget(button("row" + QString::number(row), content));
    scroll->setWidget(content);
    column->addWidget(scroll);
    column->addWidget(button("bottom", &window));
    window.show();
    QApplication::processEvents();

    const QString expected =
        "top small keypad key1 key2 key3 key4 key5 key6 row1 row2 row3 row4 row5 bottom";
    // The order is checked both before and after scrolling to row5. Scrolling moves the rows'
    // positions but must not change their order.
    for (const bool scrolledDown : {false, true}) {
        SCOPED_TRACE(scrolledDown);
        if (scrolledDown)
            scroll->ensureWidgetVisible(content->findChild<QWidget*>("row5"));
        QApplication::processEvents();
        QStringList order;
        for (QWidget* stop : tabStopsInReadingOrder(&window))
            order << stop->objectName();
        EXPECT_EQ(order.join(' ').toStdString(), expected.toStdString());
    }
}

TEST(Kit, BadgeIsVisibleOnlyAboveZero) {
    QWidget parent;
    parent.show();
    // The parent is shown, so isVisible reflects only the badge's own visibility.
    Badge badge(&parent);
    badge.setCount(3);
    EXPECT_TRUE(badge.isVisible());
    EXPECT_EQ(badge.text(), "3");
    badge.setCount(0);
    EXPECT_FALSE(badge.isVisible());
}

TEST(Kit, NavBarMarksOnlyTheSelectedTab) {
    BottomNavBar bar;
    bar.addTab(Icon::Password, "Codes", "codes");
    bar.addTab(Icon::Settings, "Settings", "settings");
    int selected = -1;
    QObject::connect(&bar, &BottomNavBar::tabSelected, [&](int index) { selected = index; });
    bar.show();
    QTest::mouseClick(bar.findChild<QToolButton*>("tab-settings"), Qt::LeftButton);
    EXPECT_EQ(selected, 1);
    EXPECT_TRUE(bar.tab(1)->property("selected").toBool());
    EXPECT_FALSE(bar.tab(0)->property("selected").toBool());
    // The selected icon is drawn in the accent, the others in the muted colour.
    const QImage selectedIcon = bar.tab(1)->icon().pixmap(24).toImage();
    const QImage otherIcon = bar.tab(0)->icon().pixmap(24).toImage();
    // Looks for a fully opaque pixel whose RGB matches the wanted colour. The alpha byte of the
    // wanted value is masked off.
    const auto hasColor = [](const QImage& image, QRgb rgb) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255 &&
                    (image.pixel(x, y) & 0xFFFFFF) == (rgb & 0xFFFFFF))
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColor(selectedIcon, 0xFF38BDF8));
    EXPECT_TRUE(hasColor(otherIcon, 0xFF93A0BE));
}

TEST(Kit, CountdownRingClampsItsFraction) {
    CountdownRing ring;
    // The arguments are seconds left, fraction and colour. A fraction of 1.5 is clamped to 1.0,
    // and below, -0.2 is clamped to 0.0. The seconds are kept as given.
    ring.setState(30, 1.5, Qt::red);
    EXPECT_DOUBLE_EQ(ring.fraction(), 1.0);
    ring.setState(1, -0.2, Qt::red);
    EXPECT_DOUBLE_EQ(ring.fraction(), 0.0);
    EXPECT_EQ(ring.secondsLeft(), 1);
}

TEST(Kit, EmojiPicturesAreInColourSharpForTheScreenAndDrawnOnce) {
    // The lock emoji of the family, alone and with a variation selector.
    for (const QString& emoji : {QStringLiteral("🔐"), QStringLiteral("🌦️")}) {
        const QPixmap picture = emojiPicture(emoji, 30, 1.0);
        ASSERT_FALSE(picture.isNull()) << emoji.toStdString();
        const QImage image = picture.toImage();
        bool coloured = false;
        for (int y = 0; y < image.height() && !coloured; ++y)
            for (int x = 0; x < image.width() && !coloured; ++x)
                coloured = QColor(image.pixel(x, y)).hsvSaturation() > 100 &&
                           qAlpha(image.pixel(x, y)) > 200;
        EXPECT_TRUE(coloured) << emoji.toStdString();
        EXPECT_NEAR(picture.height(), 30, 6) << emoji.toStdString();
        // Asked again, the same picture; on a screen of twice the density, twice the pixels.
        EXPECT_EQ(emojiPicture(emoji, 30, 1.0).cacheKey(), picture.cacheKey());
        const QPixmap sharp = emojiPicture(emoji, 30, 2.0);
        EXPECT_EQ(sharp.devicePixelRatio(), 2.0);
        // At a device pixel ratio of 2.0, the logical height stays within 2 px of the 1.0 picture
        // while the pixmap holds twice the pixels.
        EXPECT_NEAR(sharp.deviceIndependentSize().height(), picture.height(), 2);
    }
    // An empty string yields a null pixmap.
    EXPECT_TRUE(emojiPicture(QString(), 30, 1.0).isNull());
    // A joined sequence is drawn as text: one picture, not one per part.
    const QPixmap family = emojiPicture(QStringLiteral("👩‍💻"), 30, 1.0);
    ASSERT_FALSE(family.isNull());
    // Drawn part by part, the sequence would be about three 30 px glyphs wide. Staying under 90 px
    // shows it was drawn as one.
    EXPECT_LT(family.width(), 3 * 30);
}

TEST(Kit, AChooserTakesTheWheelOnlyWithTheKeyboard) {
    QWidget page;
    auto* box = new ChooserBox(&page);
    box->addItems({"one", "two", "three"});
    page.show();
    QSignalSpy chosen(box, &QComboBox::activated);
    // Whether the chooser took the wheel (a wheel it leaves goes on to the page, which scrolls).
    const auto wheel = [&] {
        // One notch down (-120) is sent at the box's centre. The return value reports whether the
        // box accepted the event.
        const QPoint at(box->width() / 2, box->height() / 2);
        QWheelEvent event(at, box->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(box, &event);
        return event.isAccepted();
    };
    // Passing over it while the page scrolls: no choice.
    EXPECT_FALSE(wheel());
    EXPECT_EQ(box->currentIndex(), 0);
    EXPECT_EQ(chosen.count(), 0);
    // Strong focus lets the box be reached with Tab or a click, after which it takes the wheel.
    EXPECT_EQ(box->focusPolicy(), Qt::StrongFocus);
    // With the keyboard on it, the wheel goes through its choices as usual.
    box->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->hasFocus(); }));
    // Once the box has focus, one notch moves the choice from index 0 to 1.
    EXPECT_TRUE(wheel());
    EXPECT_EQ(box->currentIndex(), 1);
}

// A message shows at the bottom unless it would cover the control the user just used (the one
// with the keyboard, or under the pointer): then at the top.
TEST(MessageBars, NeverCoverTheControlJustUsed) {
    Host host;
    // The screen fills the root, so its child buttons' positions map straight onto the root.
    host.screen->resize(host.root->size());
    host.screen->show();
    host.root->activateWindow();
    // The window must be active for setFocus to give a button real keyboard focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(host.root.get()));
    auto* top = new QPushButton("Top", host.screen);
    top->setGeometry(300, 20, 200, 40);
    auto* bottom = new QPushButton("Use", host.screen);
    // This button spans y 482 to 522 of the 600 px root, in the lower area.
    bottom->setGeometry(300, 600 - 88 - 30, 200, 40);
    top->show();
    bottom->show();
    // The pointer is parked at the left edge, away from both buttons, so the focused button is the
    // only control just used.
    QCursor::setPos(host.root->mapToGlobal(QPoint(5, 300)));
    const struct {
        QPushButton* used;
        bool atTop;
    } cases[] = {{top, false}, {bottom, true}};
    for (const auto& c : cases) {
        c.used->setFocus();
        QCoreApplication::processEvents();
        auto showing = MessageBar::show(host.screen, "Added: Example");
        MessageBar* bar = MessageBar::current(host.screen);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->isAtTop(), c.atTop) << c.used->text().toStdString();
        const QRect used(c.used->mapTo(host.root.get(), QPoint(0, 0)), c.used->size());
        // Wherever the bar goes, it must not overlap the used button, with both rectangles
        // compared in root coordinates.
        EXPECT_FALSE(bar->geometry().intersects(used));
        bar->dismiss();
        EXPECT_TRUE(finished(showing));
    }
}
