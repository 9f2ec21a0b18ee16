#include "engine/clock.h"
#include "screens/account_row.h"
#include "screens/codes_screen.h"
#include "screens/codes_timing.h"
#include "store/app_lock.h"
#include "store/approvals.h"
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
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace keywell;
using keywell::test::await;

namespace {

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
    StoresInstalled() {
        auto owned = std::make_unique<test::MemorySecureBox>();
        box = owned.get();
        SecureBox::setInstance(std::move(owned));
    }
    test::MemorySecureBox* box;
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
    AccountRow* row(const QString& id) { return root->findChild<AccountRow*>("acct-" + id); }
    QString code(const QString& id) { return row(id)->codeText(); }
    QColor codeColor(const QString& id) { return row(id)->codeColor(); }
    void menu(const QString& id, const QString& entry) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(10, 10),
                                row(id)->mapToGlobal(QPoint(10, 10)));
        QApplication::sendEvent(row(id), &event);
        auto* button = root->findChild<QPushButton*>("sheet-" + entry);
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

    ManualClock clock{59000};
    StoresInstalled stores;
    test::MemoryPreferences preferences;
    Vault vault;
    AppLock lock;
    Approvals approvals;
    std::unique_ptr<QWidget> root;
    QPointer<CodesScreen> screen;
};

const QColor red = QColor::fromRgba(0xFFFF4D6D);
const QColor accent = QColor::fromRgba(0xFF38BDF8);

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
    AccountRow* ring = row("a");
    EXPECT_TRUE(ring->showsRing());
    EXPECT_EQ(ring->state().secondsLeft, 6);
    at(55);
    EXPECT_EQ(codeColor("a"), red);
    EXPECT_EQ(ring->ringColor(), red);
    at(59);
    EXPECT_EQ(ring->state().secondsLeft, 1);
    at(60); // a new step begins
    EXPECT_EQ(code("a"), "359 152");
    EXPECT_EQ(codeColor("a"), accent);
    EXPECT_EQ(ring->state().secondsLeft, 30);
    EXPECT_DOUBLE_EQ(ring->state().ringFraction, 1.0);
}

// The row paints its code itself: the digits show in the code colour, red when expiring.
TEST_F(CodesScreenTest, RowPaintsTheCodeInItsColour) {
    await(vault.add(account("a", "Example")));
    open();
    const auto codePainted = [&](const QColor& colour) {
        const QImage shown = row("a")->grab().toImage();
        // Where the code is drawn: right of the badge, left of the ring, below the title.
        for (int y = 40; y < 76; ++y)
            for (int x = 80; x < shown.width() - 80; ++x)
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
    EXPECT_EQ(row("bad")->state().secondsLeft, 1);
}

TEST_F(CodesScreenTest, CodesAreComputedOncePerStepAndTheCacheStaysBounded) {
    QList<OtpAccount> many;
    for (int i = 0; i < 401; ++i)
        many.append(account(QString::number(i), QString("Acct %1").arg(i)));
    await(vault.addAll(many));
    open();
    at(59);
    // More accounts than the bound: every row still has its code.
    EXPECT_EQ(code("400"), "287 082");
    EXPECT_EQ(screen->cache().size(), 401);
    at(60);
    EXPECT_EQ(screen->cache().size(), 401); // the past step's codes went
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
            if (row(id)->isVisible())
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
            EXPECT_TRUE(root->findChild<QLabel*>("clock-banner-text")
                            ->text()
                            .startsWith("Your phone's clock is off by 16 s. Codes are corrected"));
        }
    }
}

TEST_F(CodesScreenTest, CopyPutsTheCodeOnTheClipboardAndClearsItLater) {
    codesTiming().clipboardClearMs = 150;
    await(vault.add(account("a", "Example")));
    open();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QTest::mouseClick(row("a"), Qt::LeftButton);
    EXPECT_EQ(clipboard->text(), "287082");
    EXPECT_TRUE(
        root->findChild<QLabel*>("message-text")
            ->text()
            .startsWith(QString::fromUtf16(u"Code copied \u2014 it will be cleared in 30 s")));
    // The clearing outlives the screen (the app may lock meanwhile).
    delete screen;
    wait(300);
    EXPECT_EQ(clipboard->text(), "");

    open();
    QTest::mouseClick(row("a"), Qt::LeftButton);
    clipboard->setText("something else");
    wait(300);
    EXPECT_EQ(clipboard->text(), "something else");
}

TEST_F(CodesScreenTest, HiddenCodesAreRevealedByATapAndCopiedByTheNext) {
    codesTiming().revealMs = 150;
    await(vault.addAll({account("a", "Alpha"), account("b", "Beta")}));
    await(lock.saveSettings({.hideCodes = true}));
    open();
    const QString hidden = QString::fromUtf16(u"\u2022\u2022\u2022 \u2022\u2022\u2022");
    EXPECT_EQ(code("a"), hidden);
    QGuiApplication::clipboard()->setText("before");
    QTest::mouseClick(row("a"), Qt::LeftButton);
    EXPECT_EQ(code("a"), "287 082");
    EXPECT_EQ(code("b"), hidden);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "before");
    QTest::mouseClick(row("a"), Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "287082");
    QTest::mouseClick(row("b"), Qt::LeftButton); // the reveal moves
    EXPECT_EQ(code("a"), hidden);
    EXPECT_EQ(code("b"), "287 082");
    wait(300);
    EXPECT_EQ(code("b"), hidden);
}

TEST_F(CodesScreenTest, NextCodeAdvancesACounterBasedAccount) {
    OtpAccount counter = account("h", "Counter");
    counter.type = "hotp";
    await(vault.add(counter));
    open();
    EXPECT_EQ(code("h"), "755 224"); // RFC 4226, counter 0
    EXPECT_FALSE(row("h")->showsRing());
    QTest::mouseClick(root->findChild<QToolButton*>("next-h"), Qt::LeftButton);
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
    EXPECT_EQ(row("b"), nullptr);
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
             QTest::mouseClick(root->findChild<QToolButton*>("next-h"), Qt::LeftButton);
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
        ASSERT_NE(row("a"), nullptr);
        EXPECT_EQ(row("a")->issuer(), "Alpha");
        EXPECT_EQ(code("h"), "755 224"); // still counter 0
        EXPECT_EQ(vault.accounts().first().id, "a");
    }
}
