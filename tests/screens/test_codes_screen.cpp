#include "engine/clock.h"
#include "engine/otpauth_link.h"
#include "home_shell.h"
#include "scanner/qr_decoder.h"
#include "screens/account_row_delegate.h"
#include "screens/codes_list_model.h"
#include "screens/codes_list_view.h"
#include "screens/codes_screen.h"
#include "screens/codes_timing.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/auto_backup.h"
#include "store/vault.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"
#include "theme.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>

using namespace keywell;
using keywell::test::await;

namespace {

const QColor red = QColor::fromRgba(0xFFFF4D6D);
const QColor accent = QColor::fromRgba(0xFF38BDF8);

// RFC 6238's SHA-1 key "12345678901234567890".
const QString rfcSecret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";

OtpAccount account(const QString& id, const QString& issuer, const QString& label = {},
                   const QString& secret = rfcSecret) {
    OtpAccount a;
    a.id = id;
    a.issuer = issuer;
    a.label = label;
    a.secret = secret;
    return a;
}

struct StoresInstalled {
    test::ScopedMemorySecureBox box;
};

class CodesScreenTest : public ::testing::Test {
protected:
    CodesScreenTest() : approvals(*stores.box, preferences), root(std::make_unique<QWidget>()) {
        Clock::setCurrent(&clock);
        ui::markOverlayHost(root.get());
        // The app's look, which colours the codes.
        root->setStyleSheet(buildHudTheme(Brightness::Dark).styleSheet);
        root->resize(900, 1400);
        codesTiming() = CodesTiming{};
    }
    ~CodesScreenTest() override {
        root.reset();
        Clock::setCurrent(nullptr);
        codesTiming() = CodesTiming{};
    }

    CodesScreen* open() {
        delete screen;
        screen = new CodesScreen(Services{&vault, &lock, &approvals}, root.get());
        screen->resize(root->size());
        root->show();
        screen->show();
        return screen;
    }
    void at(qint64 seconds) {
        clock.setMillis(seconds * 1000);
        screen->refresh();
    }
    CodesListView* list() { return root->findChild<CodesListView*>("codes-list"); }
    // The row found by its stable key, as a test finds any control.
    QModelIndex row(const QString& id) { return list()->indexForName("acct-" + id); }
    QRect rowRect(const QString& id) { return list()->rowRect(row(id)); }
    AccountRowState state(const QString& id) { return screen->model()->rowState(row(id).row()); }
    QString code(const QString& id) { return row(id).data(CodesListModel::CodeRole).toString(); }
    QColor codeColor(const QString& id) { return state(id).expiring ? red : accent; }
    // A real click on the middle of the row (the code, away from the ring or button).
    void tap(const QString& id) {
        const QRect rect = rowRect(id);
        ASSERT_TRUE(rect.isValid()) << id.toStdString();
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {},
                          QPoint(rect.left() + rect.width() / 3, rect.center().y()));
    }
    void openMenu(const QString& id) {
        const QPoint at = rowRect(id).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list()->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list()->viewport(), &event);
    }
    void menu(const QString& id, const QString& entry) {
        openMenu(id);
        auto* button = root->findChild<QPushButton*>("menu-" + entry);
        ASSERT_NE(button, nullptr);
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    void press(const QString& key) {
        auto* button = root->findChild<QPushButton*>(key);
        ASSERT_NE(button, nullptr) << key.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }
    // Overlays hand their results over through the event loop.
    void settle() {
        for (int i = 0; i < 4; ++i)
            QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    void wait(int ms) { QTest::qWait(ms); }
    // Timers may fire late on a loaded machine: wait for the outcome, not for a fixed time.
    template <typename Done> bool waitUntil(Done done, int timeoutMs = 5000) {
        QElapsedTimer elapsed;
        elapsed.start();
        while (!done()) {
            if (elapsed.elapsed() > timeoutMs)
                return false;
            QTest::qWait(20);
        }
        return true;
    }

    ManualClock clock{59000};
    StoresInstalled stores;
    test::MemoryPreferences preferences;
    Vault vault;
    AppLock lock;
    Approvals approvals;
    std::unique_ptr<QWidget> root;
    QPointer<CodesScreen> screen;
};

} // namespace

TEST_F(CodesScreenTest, EmptyVaultShowsTheInvitationOnly) {
    open();
    EXPECT_TRUE(root->findChild<QWidget*>("codes-empty")->isVisible());
    EXPECT_EQ(root->findChild<QLabel*>("empty-title")->text(), "No accounts yet");
    EXPECT_FALSE(root->findChild<QWidget*>("codes-search")->isVisible());
    EXPECT_FALSE(root->findChild<QWidget*>("clock-banner")->isVisible());
}

TEST_F(CodesScreenTest, CodesTurnRedInTheLastFiveSecondsAndBackWithTheNextCode) {
    await(vault.add(account("a", "Example")));
    open();
    at(54); // step 1, 6 seconds left
    EXPECT_EQ(code("a"), "287 082");
    EXPECT_EQ(codeColor("a"), accent);
    EXPECT_FALSE(state("a").counterBased); // a ring, no button
    EXPECT_EQ(state("a").secondsLeft, 6);
    at(55);
    EXPECT_EQ(codeColor("a"), red);
    at(59);
    EXPECT_EQ(state("a").secondsLeft, 1);
    at(60); // a new step begins
    EXPECT_EQ(code("a"), "359 152");
    EXPECT_EQ(codeColor("a"), accent);
    EXPECT_EQ(state("a").secondsLeft, 30);
    EXPECT_DOUBLE_EQ(state("a").ringFraction, 1.0);
}

// The row paints its code itself: the digits show in the code colour, red when expiring.
TEST_F(CodesScreenTest, RowPaintsTheCodeInItsColour) {
    await(vault.add(account("a", "Example")));
    open();
    const auto codePainted = [&](const QColor& colour) {
        const QRect cell = rowRect("a");
        const QImage shown = list()->viewport()->grab(cell).toImage();
        // Where the code is drawn: right of the badge, left of the ring, below the title.
        const QRect code = AccountRowDelegate::codeRect(QRect(QPoint(0, 0), cell.size()), false);
        for (int y = code.top(); y <= code.bottom(); ++y)
            for (int x = code.left(); x <= code.right(); ++x)
                if (shown.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    at(54);
    EXPECT_TRUE(codePainted(accent));
    EXPECT_FALSE(codePainted(red));
    at(55);
    EXPECT_TRUE(codePainted(red));
}

TEST_F(CodesScreenTest, UncomputableAccountsShowThePlaceholderWithANormalRing) {
    OtpAccount badKey = account("bad", "Broken", {}, "0189");
    OtpAccount noPeriod = account("zero", "Zero");
    noPeriod.period = 0;
    OtpAccount eight = account("eight", "Eight");
    eight.digits = 8;
    await(vault.addAll({badKey, noPeriod, eight, account("good", "Good")}));
    open();
    at(59);
    EXPECT_EQ(code("bad"), "--- ---");
    EXPECT_EQ(code("zero"), "--- ---");
    EXPECT_EQ(code("eight"), "9428 7082");
    EXPECT_EQ(code("good"), "287 082");
    EXPECT_EQ(state("bad").secondsLeft, 1);
    EXPECT_FALSE(state("bad").counterBased);
}

TEST_F(CodesScreenTest, CodesAreComputedOncePerStepAndTheCacheStaysBounded) {
    QList<OtpAccount> many;
    for (int i = 0; i < 401; ++i)
        many.append(account(QString::number(i), QString("Acct %1").arg(i)));
    await(vault.addAll(many));
    open();
    at(59);
    CodesListModel* model = screen->model();
    // Every row gives its code when asked, also past the bound.
    for (int row = 0; row < model->rowCount(); ++row)
        ASSERT_EQ(model->index(row).data(CodesListModel::RawCodeRole).toString(), "287082");
    const qint64 computed = model->codesComputed();
    EXPECT_EQ(code("400"), "287 082"); // asked again: from the cache
    EXPECT_EQ(model->codesComputed(), computed);
    at(60); // the cache is past its bound: it starts again
    EXPECT_LE(screen->cache().size(), CodesListModel::cacheLimit);
    EXPECT_EQ(code("0"), "359 152");
}

TEST_F(CodesScreenTest, SearchFieldFromFiveAccountsMatchesEveryWord) {
    await(vault.addAll({account("1", "GitHub", "ada@work"), account("2", "GitLab", "ada@home"),
                        account("3", "Google", "bob"), account("4", "Mail", "ada")}));
    open();
    auto* search = root->findChild<QLineEdit*>("codes-search");
    EXPECT_FALSE(search->isVisible());
    await(vault.add(account("5", "Bank", "carol")));
    EXPECT_TRUE(search->isVisible());
    search->setText("ADA git");
    const auto shown = [&] {
        QStringList ids;
        for (const char* id : {"1", "2", "3", "4", "5"})
            if (row(id).isValid())
                ids << id;
        return ids;
    };
    EXPECT_EQ(shown(), QStringList({"1", "2"}));
    search->setText("home git");
    EXPECT_EQ(shown(), QStringList({"2"}));
    search->setText("nothing");
    EXPECT_TRUE(shown().isEmpty());
    search->setText("  ");
    EXPECT_EQ(shown().size(), 5);

    // The clear button shows with text only, and clearing shows every row again.
    auto* clear = search->findChild<QAction*>("codes-search-clear");
    ASSERT_NE(clear, nullptr);
    search->setText("bob");
    EXPECT_TRUE(clear->isVisible());
    EXPECT_EQ(shown(), QStringList({"3"}));
    clear->trigger();
    EXPECT_EQ(search->text(), "");
    EXPECT_FALSE(clear->isVisible());
    EXPECT_EQ(shown().size(), 5);
}

TEST_F(CodesScreenTest, ClockBannerOnlyAboveFifteenSeconds) {
    await(vault.add(account("a", "Example")));
    const struct {
        qint64 offset;
        bool shown;
    } cases[] = {{15, false}, {-15, false}, {-16, true}, {16, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        preferences.values["clock.offset"] = c.offset;
        await(approvals.load());
        open();
        auto* banner = root->findChild<QWidget*>("clock-banner");
        EXPECT_EQ(banner->isVisible(), c.shown);
        if (c.shown) {
            EXPECT_TRUE(
                root->findChild<QLabel*>("clock-banner-text")
                    ->text()
                    .startsWith("This computer's clock is off by 16 s. Codes are corrected"));
        }
    }
}

TEST_F(CodesScreenTest, CopyPutsTheCodeOnTheClipboardAndClearsItLater) {
    // Long enough that the checks right after a tap run before it, however loaded the machine.
    codesTiming().clipboardClearMs = 1000;
    await(vault.add(account("a", "Example")));
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    tap("a");
    EXPECT_EQ(clipboard->text(), "287082");
    EXPECT_TRUE(
        root->findChild<QLabel*>("message-text")
            ->text()
            .startsWith(QString::fromUtf16(u"Code copied \u2014 it will be cleared in 30 s")));
    EXPECT_EQ(ui::MessageBar::current(root.get())->displayMs(), 2000);
    // The clearing outlives the screen (the app may lock meanwhile).
    delete screen;
    EXPECT_TRUE(waitUntil([&] { return clipboard->text().isEmpty(); }));

    open();
    tap("a");
    clipboard->setText("something else");
    wait(1500);
    EXPECT_EQ(clipboard->text(), "something else");
}

TEST_F(CodesScreenTest, HiddenCodesAreRevealedByATapAndCopiedByTheNext) {
    codesTiming().revealMs = 1000;
    await(vault.addAll({account("a", "Alpha"), account("b", "Beta")}));
    await(lock.saveSettings({.hideCodes = true}));
    open();
    const QString hidden = QString::fromUtf16(u"\u2022\u2022\u2022 \u2022\u2022\u2022");
    EXPECT_EQ(code("a"), hidden);
    QGuiApplication::clipboard()->setText("before");
    tap("a");
    EXPECT_EQ(code("a"), "287 082");
    EXPECT_EQ(code("b"), hidden);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    tap("a");
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "287082");
    tap("b"); // the reveal moves
    EXPECT_EQ(code("a"), hidden);
    EXPECT_EQ(code("b"), "287 082");
    EXPECT_TRUE(waitUntil([&] { return code("b") == hidden; }));
}

TEST_F(CodesScreenTest, NextCodeAdvancesACounterBasedAccount) {
    OtpAccount counter = account("h", "Counter");
    counter.type = "hotp";
    await(vault.add(counter));
    open();
    EXPECT_EQ(code("h"), "755 224");      // RFC 4226, counter 0
    EXPECT_TRUE(state("h").counterBased); // a button, no ring
    const QRect button = AccountRowDelegate::trailingRect(rowRect("h"));
    QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button.center());
    EXPECT_EQ(vault.accounts().first().counter, 1);
    screen->refresh();
    EXPECT_EQ(code("h"), "287 082");
    EXPECT_EQ(codeColor("h"), accent);
}

TEST_F(CodesScreenTest, RowMenuRenamesMovesAndDeletesWithConfirmation) {
    await(vault.addAll({account("a", "Alpha", "one"), account("b", "Beta", "two")}));
    open();
    menu("a", "rename");
    root->findChild<QLineEdit*>("rename-issuer")->setText("  Gamma ");
    root->findChild<QLineEdit*>("rename-label")->setText("");
    press("dialog-save");
    EXPECT_EQ(vault.accounts().first().issuer, "Gamma");
    EXPECT_EQ(vault.accounts().first().label, "");

    menu("a", "rename");
    root->findChild<QLineEdit*>("rename-issuer")->setText("Ignored");
    press("dialog-cancel");
    EXPECT_EQ(vault.accounts().first().issuer, "Gamma");

    menu("a", "down");
    EXPECT_EQ(vault.accounts().first().id, "b");
    menu("a", "down"); // already last
    EXPECT_EQ(vault.accounts().last().id, "a");
    menu("a", "up");
    EXPECT_EQ(vault.accounts().first().id, "a");

    menu("b", "delete");
    press("dialog-cancel");
    EXPECT_EQ(vault.accounts().size(), 2);
    menu("b", "delete");
    press("dialog-action");
    ASSERT_EQ(vault.accounts().size(), 1);
    EXPECT_FALSE(row("b").isValid());
}

// The backup banner: the reminder (three accounts, changes in no backup) until put away; a
// failed automatic backup until one succeeds, with no way to put it away.
TEST_F(CodesScreenTest, BackupBannerRemindsUntilPutAwayAndShowsAFailedBackupUntilOneSucceeds) {
    AutoBackup backups(vault, *stores.box, preferences);
    backups.setGatherDelay(10);
    for (const char* name : {"Bank", "Mail", "Shop"})
        ASSERT_TRUE(await(vault.add(account(name, name, {}, rfcSecret + name[0]))));
    delete screen;
    screen = new CodesScreen(Services{&vault, &lock, &approvals, &backups}, root.get());
    root->show();
    screen->show();
    auto* banner = root->findChild<QWidget*>("backup-banner");
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_TRUE(root->findChild<QLabel*>("backup-banner-text")->text().startsWith("No backup"));
    press("backup-banner-dismiss");
    EXPECT_FALSE(banner->isVisible());

    QTemporaryDir folder;
    ASSERT_FALSE(await(backups.enable(folder.path(), QStringLiteral("correct horse"))));
    ASSERT_TRUE(QDir(folder.path()).removeRecursively());
    ASSERT_TRUE(await(vault.add(account("Code", "Code", {}, rfcSecret + "C2"))));
    ASSERT_TRUE(waitUntil([&] { return backups.failure().has_value(); }, 15000));
    EXPECT_TRUE(banner->isVisible());
    EXPECT_FALSE(root->findChild<QPushButton*>("backup-banner-dismiss")->isVisible());

    ASSERT_TRUE(QDir().mkpath(folder.path()));
    clock.advanceMillis(2000);
    ASSERT_TRUE(await(vault.add(account("Shop2", "Shop2", {}, rfcSecret + "S2"))));
    ASSERT_TRUE(waitUntil([&] { return !backups.failure() && !backups.running(); }, 15000));
    EXPECT_FALSE(banner->isVisible());
}

// The model against the vault: each step changes the vault (or the query) and the rows follow,
// in vault order, one per id, with the code grouped for display.
TEST(CodesListModelTest, RowsFollowTheVault) {
    ManualClock clock{59000};
    Clock::setCurrent(&clock);
    StoresInstalled stores;
    Vault vault;
    CodesListModel model(&vault);
    model.setNow(59);
    OtpAccount eight = account("e", "Eight", "ops");
    eight.digits = 8;
    OtpAccount counter = account("h", "GitLab", "home");
    counter.type = "hotp";
    const auto shown = [&] {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row)
            rows << model.index(row).data(CodesListModel::IdRole).toString() + "=" +
                        model.index(row).data(CodesListModel::CodeRole).toString();
        return rows.join(' ');
    };
    const struct {
        const char* step;
        std::function<void()> change;
        const char* rows;
    } steps[] = {
        {"empty", [] {}, ""},
        {"added in order",
         [&] {
             await(vault.addAll({account("a", "GitHub", "work"), eight, counter}));
         },
         "a=287 082 e=9428 7082 h=755 224"},
        {"moved down", [&] { await(vault.move(vault.accounts()[0], +1)); },
         "e=9428 7082 a=287 082 h=755 224"},
        {"searched", [&] { model.setQuery("GIT"); }, "a=287 082 h=755 224"},
        {"two words", [&] { model.setQuery("home git"); }, "h=755 224"},
        {"counter advanced", [&] { await(vault.nextCounter(vault.accounts()[2])); }, "h=287 082"},
        {"query cleared", [&] { model.setQuery(" "); }, "e=9428 7082 a=287 082 h=287 082"},
        {"renamed", [&] { await(vault.rename(vault.accounts()[1], "Hub", "")); },
         "e=9428 7082 a=287 082 h=287 082"},
        {"deleted", [&] { await(vault.remove(vault.accounts()[0])); }, "a=287 082 h=287 082"},
        {"hidden", [&] { model.setHiding(true); },
         "a=\u2022\u2022\u2022 \u2022\u2022\u2022 h=\u2022\u2022\u2022 \u2022\u2022\u2022"},
        {"one revealed", [&] { model.setRevealed(QString("h")); },
         "a=\u2022\u2022\u2022 \u2022\u2022\u2022 h=287 082"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.step);
        step.change();
        EXPECT_EQ(shown(), QString::fromUtf8(step.rows));
    }
    EXPECT_EQ(model.index(0).data(Qt::DisplayRole).toString(), "Hub");
    EXPECT_EQ(model.index(0).data(CodesListModel::NameRole).toString(), "acct-a");
    Clock::setCurrent(nullptr);
}

// The per-second work follows the rows in sight: a tick over 1,000 accounts in a small window
// paints and computes only the few rows shown, and a countdown step repaints rings only.
TEST_F(CodesScreenTest, ATickTouchesOnlyTheRowsInSight) {
    QList<OtpAccount> many;
    for (int i = 0; i < 1000; ++i)
        many.append(account(QString::number(i), QString("Acct %1").arg(i)));
    await(vault.addAll(many));
    root->resize(420, 420);
    open();
    at(40);
    settle();
    const auto [first, last] = list()->rowsInSight();
    const int inSight = last - first + 1;
    ASSERT_GT(inSight, 0);
    EXPECT_LT(inSight, 10);
    AccountRowDelegate* delegate = list()->rowDelegate();
    const auto tick = [&](qint64 seconds) {
        const qint64 painted = delegate->rowsPainted() + delegate->ringsPainted();
        const qint64 computed = screen->model()->codesComputed();
        at(seconds);
        settle();
        return std::pair{delegate->rowsPainted() + delegate->ringsPainted() - painted,
                         screen->model()->codesComputed() - computed};
    };
    const qint64 wholeBefore = delegate->rowsPainted();
    const auto [paintedSame, computedSame] = tick(41); // the same step: rings only
    EXPECT_GT(paintedSame, 0);
    EXPECT_LE(paintedSame, inSight);
    EXPECT_EQ(computedSame, 0);
    EXPECT_EQ(delegate->rowsPainted(), wholeBefore); // no row painted whole
    const auto [paintedNew, computedNew] = tick(60); // a new step: new codes for the rows shown
    EXPECT_GT(paintedNew, 0);
    EXPECT_LE(paintedNew, inSight);
    EXPECT_LE(computedNew, inSight);
    EXPECT_GT(computedNew, 0);
    // Scrolled to the end, the rows there get their codes when they come into sight.
    list()->scrollToBottom();
    settle();
    EXPECT_EQ(list()->rowsInSight().second, 999);
    EXPECT_EQ(code("999"), "359 152");
    EXPECT_LT(screen->model()->codesComputed(), 3 * inSight + 3);
}

// A row copies its card and badge from pictures where the painter moves by whole pixels, and
// draws them where it is magnified: both give the same pixels, at every state of the card.
TEST_F(CodesScreenTest, RowsFromPicturesMatchRowsDrawnDirectly) {
    await(vault.add(account("a", "Example", "someone@example.com")));
    open();
    at(40);
    AccountRowDelegate* delegate = list()->rowDelegate();
    const QModelIndex index = row("a");
    const QSize cell = rowRect("a").size();
    const QStyle::State states[] = {QStyle::State_None, QStyle::State_MouseOver,
                                    QStyle::State_Selected};
    for (const QStyle::State extra : states) {
        QStyleOptionViewItem option;
        option.rect = QRect(QPoint(0, 0), cell);
        option.state = QStyle::State_Enabled | extra;
        option.font = list()->font();
        // From pictures: a device of pixel ratio 2, painted 1:1.
        QImage fromPictures(cell * 2, QImage::Format_ARGB32_Premultiplied);
        fromPictures.setDevicePixelRatio(2);
        fromPictures.fill(Qt::black);
        QPainter onPictures(&fromPictures);
        delegate->paint(&onPictures, option, index);
        onPictures.end();
        // Drawn: the same pixels through a painter that magnifies by 2.
        QImage drawn(cell * 2, QImage::Format_ARGB32_Premultiplied);
        drawn.fill(Qt::black);
        QPainter magnified(&drawn);
        magnified.scale(2, 2);
        delegate->paint(&magnified, option, index);
        magnified.end();
        int differing = 0;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QRgb a = fromPictures.pixel(x, y);
                const QRgb b = drawn.pixel(x, y);
                if (std::abs(qRed(a) - qRed(b)) > 2 || std::abs(qGreen(a) - qGreen(b)) > 2 ||
                    std::abs(qBlue(a) - qBlue(b)) > 2)
                    ++differing;
            }
        }
        EXPECT_EQ(differing, 0) << int(extra);
    }
}

TEST_F(CodesScreenTest, TheTickStopsWhileTheWindowIsMinimisedOrHidden) {
    await(vault.add(account("a", "Example")));
    open();
    EXPECT_TRUE(screen->ticking());
    root->setWindowState(Qt::WindowMinimized);
    EXPECT_FALSE(screen->ticking());
    root->setWindowState(Qt::WindowNoState);
    EXPECT_TRUE(screen->ticking());
    root->hide();
    EXPECT_FALSE(screen->ticking());
    root->show();
    EXPECT_TRUE(screen->ticking());
}

TEST_F(CodesScreenTest, KeyboardMovesTheSelectionCopiesAndOpensTheMenu) {
    QList<OtpAccount> accounts;
    for (int i = 0; i < 12; ++i)
        accounts.append(account(QString::number(i), QString("Acct %1").arg(i)));
    accounts[1].secret = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJR"; // its own code
    await(vault.addAll(accounts));
    root->resize(420, 700); // one column
    open();
    at(59);
    CodesListView* view = list();
    ASSERT_EQ(view->columns(), 1);
    view->setFocus();
    const auto selected = [&] {
        return view->currentIndex().data(CodesListModel::IdRole).toString();
    };
    QTest::keyClick(view, Qt::Key_Home);
    EXPECT_EQ(selected(), "0");
    QTest::keyClick(view, Qt::Key_Down);
    EXPECT_EQ(selected(), "1");
    EXPECT_TRUE(view->selectionModel()->isSelected(view->currentIndex())); // shown as selected
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("before");
    QTest::keyClick(view, Qt::Key_Return);
    const QString second = state("1").rawCode;
    EXPECT_EQ(clipboard->text(), second);
    EXPECT_NE(second, "287082");
    EXPECT_TRUE(root->findChild<QLabel*>("message-text")->text().startsWith("Code copied"));
    QTest::keyClick(view, Qt::Key_Up);
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), "287082");
    QTest::keyClick(view, Qt::Key_End);
    EXPECT_EQ(selected(), "11");
    QTest::keyClick(view, Qt::Key_PageUp);
    EXPECT_LT(view->currentIndex().row(), 11);
    QTest::keyClick(view, Qt::Key_PageDown);
    EXPECT_EQ(selected(), "11");

    // The menu key and Shift+F10 open the selected row's sheet; its entries act on that row.
    QTest::keyClick(view, Qt::Key_Menu);
    auto* up = root->findChild<QPushButton*>("menu-up");
    ASSERT_NE(up, nullptr);
    QTest::mouseClick(up, Qt::LeftButton);
    settle();
    EXPECT_EQ(vault.accounts()[10].id, "11");
    EXPECT_EQ(selected(), "11"); // the selection follows the account
    QTest::keyClick(view, Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_NE(root->findChild<QPushButton*>("menu-rename"), nullptr);
}

// A wide desktop window shows rows in several columns, at least ten accounts at 1280 x 720; the
// rows scroll under the add button, which covers neither the scroll bar nor, scrolled to the end,
// a countdown of the last line.
TEST_F(CodesScreenTest, WideWindowsShowColumnsAndTheLastRowsScrollClearOfTheAddButton) {
    QList<OtpAccount> accounts;
    for (int i = 0; i < 40; ++i)
        accounts.append(account(QString::number(i), QString("Acct %1").arg(i), "user"));
    await(vault.addAll(accounts));
    root->resize(1280, 720);
    auto* shell = new HomeShell(Services{&vault, &lock, &approvals}, root.get());
    shell->resize(root->size());
    root->show();
    shell->show();
    settle();
    CodesListView* view = list();
    ASSERT_NE(view, nullptr);
    ASSERT_GE(view->columns(), 3);
    // The columns are really laid out side by side: the first line holds that many rows.
    const int columns = view->columns();
    EXPECT_EQ(view->rowRect(view->codes()->index(columns - 1)).top(),
              view->rowRect(view->codes()->index(0)).top());
    EXPECT_GT(view->rowRect(view->codes()->index(columns)).top(),
              view->rowRect(view->codes()->index(0)).top());
    auto* fab = root->findChild<QWidget*>("fab-add");
    ASSERT_NE(fab, nullptr);
    const QRect fabArea(fab->mapTo(root.get(), QPoint(0, 0)), fab->size());
    const auto onRoot = [&](const QRect& rect) {
        return QRect(view->viewport()->mapTo(root.get(), rect.topLeft()), rect.size());
    };
    int whole = 0;
    for (int row = 0; row < view->model()->rowCount(); ++row) {
        if (view->viewport()->rect().contains(view->rowRect(view->codes()->index(row))))
            ++whole;
    }
    EXPECT_GE(whole, 10);
    // The list reaches down to the tab bar: no band is kept empty under it.
    auto* nav = root->findChild<QWidget*>("bottom-nav");
    ASSERT_NE(nav, nullptr);
    EXPECT_GE(view->mapTo(root.get(), QPoint(0, view->height())).y(),
              nav->mapTo(root.get(), QPoint(0, 0)).y() - 2);
    QScrollBar* bar = view->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible());
    EXPECT_FALSE(QRect(bar->mapTo(root.get(), QPoint(0, 0)), bar->size()).intersects(fabArea));
    view->scrollToBottom();
    settle();
    for (int row = view->model()->rowCount() - columns; row < view->model()->rowCount(); ++row) {
        const QRect cell = view->rowRect(view->codes()->index(row));
        EXPECT_TRUE(view->viewport()->rect().contains(cell)) << row;
        EXPECT_FALSE(onRoot(AccountRowDelegate::trailingRect(cell)).intersects(fabArea)) << row;
    }
}

TEST_F(CodesScreenTest, ANewAccountIsScrolledIntoViewButLoadedOnesAreNot) {
    QList<OtpAccount> many;
    for (int i = 0; i < 60; ++i)
        many.append(account(QString::number(i), QString("Acct %1").arg(i)));
    stores.box->values["vault.v1"] = Vault::encode(many);
    stores.box->slowKey = "vault.v1";
    stores.box->slowReadMs = std::chrono::milliseconds(50);
    root->resize(420, 420);
    auto loading = vault.load();
    open();
    await(std::move(loading));
    settle();
    EXPECT_EQ(list()->rowsInSight().first, 0);

    ASSERT_TRUE(await(vault.add(account("new", "Newest", {}, "JBSWY3DPEHPK3PXP"))));
    settle();
    const QRect shown = rowRect("new");
    EXPECT_TRUE(list()->viewport()->rect().contains(shown)) << shown.y();

    // A rename or a move is no addition: the list stays where the user put it.
    list()->scrollToTop();
    settle();
    await(vault.rename(vault.accounts().last(), "Renamed", ""));
    settle();
    EXPECT_EQ(list()->rowsInSight().first, 0);
}

TEST_F(CodesScreenTest, NothingIsShownWhileTheAccountsAreStillBeingRead) {
    stores.box->values["vault.v1"] = Vault::encode({account("a", "Example")});
    stores.box->slowKey = "vault.v1";
    stores.box->slowReadMs = std::chrono::milliseconds(100);
    auto loading = vault.load();
    open();
    EXPECT_FALSE(root->findChild<QWidget*>("codes-empty")->isVisible());
    EXPECT_FALSE(list()->isVisible());
    await(std::move(loading));
    EXPECT_FALSE(root->findChild<QWidget*>("codes-empty")->isVisible());
    EXPECT_TRUE(list()->isVisible());
    EXPECT_EQ(code("a"), "287 082");
}

// A change whose write fails is reported, and the list goes back to what is stored: no rename
// that returns at restart, no counter-based code shown for a counter that was never stored, no
// dead row.
TEST_F(CodesScreenTest, FailedSaveIsReportedAndTheRowsShowWhatIsStored) {
    OtpAccount counter = account("h", "Counter");
    counter.type = "hotp";
    await(vault.addAll({account("a", "Alpha", "one"), counter}));
    open();
    const QString stored = stores.box->values.value(Vault::storageKey);
    stores.box->failWrites = true;
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"rename",
         [&] {
             menu("a", "rename");
             root->findChild<QLineEdit*>("rename-issuer")->setText("Gamma");
             press("dialog-save");
         }},
        {"next code",
         [&] {
             const QRect button = AccountRowDelegate::trailingRect(rowRect("h"));
             QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, button.center());
         }},
        {"delete",
         [&] {
             menu("a", "delete");
             press("dialog-action");
         }},
        {"move",
         [&] {
             menu("a", "down");
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        if (auto* bar = ui::MessageBar::current(root.get())) {
            bar->deleteLater();
            settle();
        }
        change();
        settle();
        auto* bar = ui::MessageBar::current(root.get());
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->findChild<QLabel*>("message-text")->text(),
                  "The change could not be saved. Try again.");
        EXPECT_EQ(vault.accounts(), Vault::decode(stored));
        screen->refresh();
        ASSERT_TRUE(row("a").isValid());
        EXPECT_EQ(row("a").data(Qt::DisplayRole).toString(), "Alpha");
        EXPECT_EQ(code("h"), "755 224"); // still counter 0
        EXPECT_EQ(vault.accounts().first().id, "a");
    }
}

// A desktop window of 800 px keeps two columns; only a narrow one drops to one.
TEST_F(CodesScreenTest, TwoColumnsDownToAboutSixHundredPixels) {
    QList<OtpAccount> accounts;
    for (int i = 0; i < 30; ++i) // enough for a scroll bar
        accounts.append(account(QString::number(i), QString("Acct %1").arg(i), "user"));
    await(vault.addAll(accounts));
    const struct {
        int width;
        int columns;
    } cases[] = {{800, 2}, {660, 2}, {1280, 4}, {560, 1}, {420, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        root->resize(c.width, 600);
        open();
        settle();
        EXPECT_EQ(list()->columns(), c.columns);
        // Laid out so: the first line holds that many rows, the next row starts a new line.
        const auto top = [&](int row) {
            return list()->rowRect(list()->codes()->index(row)).top();
        };
        EXPECT_EQ(top(c.columns - 1), top(0));
        EXPECT_GT(top(c.columns), top(0));
    }
}

// From the keyboard: Delete asks to delete the selected account, naming it, and F2 renames it;
// the menu key opens a menu beside the row (not a sheet across the window), a right-click one at
// the pointer.
TEST_F(CodesScreenTest, DeleteAndF2ActOnTheSelectedRowAndMenusOpenWhereAsked) {
    await(vault.addAll({account("a", "Alpha", "one"), account("b", "Beta", "two"),
                        account("c", "Gamma", "three")}));
    open();
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    CodesListView* view = list();
    view->setFocus();
    view->setCurrentIndex(row("b"));

    QTest::keyClick(view, Qt::Key_Delete);
    settle();
    auto* text = root->findChild<QLabel*>("dialog-text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("Beta (two)\n")) << text->text().toStdString();
    press("dialog-cancel");
    EXPECT_EQ(vault.accounts().size(), 3);
    EXPECT_EQ(QApplication::focusWidget(), view); // back on the list

    QTest::keyClick(view, Qt::Key_F2);
    settle();
    auto* issuer = root->findChild<QLineEdit*>("rename-issuer");
    ASSERT_NE(issuer, nullptr);
    EXPECT_EQ(issuer->text(), "Beta");
    EXPECT_EQ(QApplication::focusWidget(), issuer);
    issuer->setText("Bravo");
    QTest::keyClick(issuer, Qt::Key_Return);
    settle();
    EXPECT_EQ(vault.accounts()[1].issuer, "Bravo");

    // The menu key: a menu at the selected row, its first entry focused; Down and Enter choose.
    QTest::keyClick(view, Qt::Key_Menu);
    settle();
    auto* menuPanel = root->findChild<QWidget*>("context-menu");
    ASSERT_NE(menuPanel, nullptr);
    const QRect rowOnRoot(view->viewport()->mapTo(root.get(), rowRect("b").topLeft()),
                          rowRect("b").size());
    const QRect panel(menuPanel->mapTo(root.get(), QPoint(0, 0)), menuPanel->size());
    EXPECT_TRUE(rowOnRoot.contains(panel.topLeft())) << panel.x() << "," << panel.y();
    EXPECT_LT(panel.width(), root->width() / 2);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "menu-rename");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), "menu-up");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    settle();
    EXPECT_EQ(vault.accounts()[0].id, "b");

    // A right-click: the menu's corner is at the pointer.
    const QPoint at = rowRect("c").center() + QPoint(-40, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->viewport()->mapToGlobal(at));
    QApplication::sendEvent(view->viewport(), &event);
    settle();
    menuPanel = root->findChild<QWidget*>("context-menu");
    ASSERT_NE(menuPanel, nullptr);
    EXPECT_EQ(menuPanel->mapTo(root.get(), QPoint(0, 0)), view->viewport()->mapTo(root.get(), at));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    settle();
    EXPECT_EQ(root->findChild<QWidget*>("context-menu"), nullptr);
}

// A search that leaves nothing says "No matches", also when its only match is deleted; a
// wider search brings the list back.
TEST_F(CodesScreenTest, ASearchWithoutResultsSaysNoMatches) {
    QList<OtpAccount> accounts;
    for (int i = 0; i < 6; ++i)
        accounts.append(account(QString::number(i), QString("Acct %1").arg(i)));
    accounts.append(account("only", "Unique"));
    await(vault.addAll(accounts));
    open();
    auto* search = root->findChild<QLineEdit*>("codes-search");
    auto* none = root->findChild<QLabel*>("codes-no-matches");
    ASSERT_NE(none, nullptr);
    EXPECT_FALSE(none->isVisible());
    search->setText("nothing like it");
    EXPECT_TRUE(none->isVisible());
    EXPECT_EQ(none->text(), "No matches");
    EXPECT_FALSE(list()->isVisible());
    search->setText("unique");
    EXPECT_FALSE(none->isVisible());
    EXPECT_TRUE(list()->isVisible());
    menu("only", "delete");
    press("dialog-action");
    EXPECT_TRUE(none->isVisible());
    search->clear();
    EXPECT_FALSE(none->isVisible());
    EXPECT_EQ(screen->model()->rowCount(), 6);
}

// "Undo" after a delete brings the account back exactly as it was: same record (a counter
// advanced since it was added included) at the same place; without it the account stays gone.
TEST_F(CodesScreenTest, UndoBringsADeletedAccountBackAsItWas) {
    OtpAccount counter = account("h", "Counter", "ops");
    counter.type = "hotp";
    await(vault.addAll({account("a", "Alpha"), counter, account("c", "Gamma")}));
    await(vault.nextCounter(vault.accounts()[1]));
    await(vault.nextCounter(vault.accounts()[1]));
    const QList<OtpAccount> before = vault.accounts();
    open();
    menu("h", "delete");
    press("dialog-action");
    ASSERT_EQ(vault.accounts().size(), 2);
    auto* bar = ui::MessageBar::current(root.get());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->findChild<QLabel*>("message-text")->text(), "Deleted: Counter (ops)");
    EXPECT_GE(bar->displayMs(), 5000);
    press("message-action");
    EXPECT_EQ(vault.accounts(), before);
    EXPECT_EQ(vault.accounts()[1].counter, 2);
    EXPECT_EQ(Vault::decode(stores.box->values.value(Vault::storageKey)), before);

    // Dismissed (or timed out): nothing comes back.
    menu("a", "delete");
    press("dialog-action");
    ui::MessageBar::current(root.get())->dismiss();
    settle();
    EXPECT_EQ(vault.accounts().size(), 2);
    EXPECT_EQ(vault.accounts()[0].id, "h");
}

// The row menu shows an account's setup link as a QR code for a phone, only past the identity
// check; the code reads back as the account, its name shows as plain text, Escape closes it.
TEST_F(CodesScreenTest, RowMenuShowsTheAccountAsAQrCodeAfterTheIdentityCheck) {
    OtpAccount seven = account("a", "<b>Forge</b> & Co", "ann@example.com");
    seven.digits = 7;
    seven.period = 20;
    seven.algorithm = "SHA256";
    await(vault.addAll({seven}));
    await(lock.setPin("123456"));
    open();
    const auto enterPin = [&](const QString& pin) {
        ASSERT_TRUE(waitUntil([&] { return root->findChild<QWidget*>("identity-dialog"); }));
        auto* identity = root->findChild<QWidget*>("identity-dialog");
        for (const QChar digit : pin)
            QTest::mouseClick(identity->findChild<QAbstractButton*>(QStringLiteral("pin-") + digit),
                              Qt::LeftButton);
    };
    menu("a", "qr");
    enterPin("654321");
    ASSERT_TRUE(waitUntil([&] { return !root->findChild<QWidget*>("identity-dialog"); }));
    settle();
    EXPECT_EQ(root->findChild<QWidget*>("account-qr"), nullptr);

    menu("a", "qr");
    enterPin("123456");
    ASSERT_TRUE(waitUntil([&] { return root->findChild<QLabel*>("account-qr-code"); }));
    const QPixmap picture = root->findChild<QLabel*>("account-qr-code")->pixmap();
    const QStringList read = QrDecoder::decode(picture.toImage());
    ASSERT_EQ(read.size(), 1);
    const std::optional<OtpAccount> back = parseOtpAuth(read[0]);
    ASSERT_TRUE(back);
    OtpAccount same = *back;
    same.id = seven.id;
    EXPECT_EQ(same, seven);
    auto* name = root->findChild<QLabel*>("account-qr-name");
    EXPECT_EQ(name->textFormat(), Qt::PlainText);
    EXPECT_EQ(name->text(), "<b>Forge</b> & Co (ann@example.com)");

    QTest::keyClick(root->findChild<QWidget*>("account-qr"), Qt::Key_Escape);
    settle();
    EXPECT_EQ(root->findChild<QWidget*>("account-qr"), nullptr);
}
