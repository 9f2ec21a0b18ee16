// The apps button and the apps page, driven by object names: the connect card over a real
// profile file, the updates card from chosen offers, the family's sections and tiles, and the
// redraws on a language change and on coming back to the app.
#include "crypto/ed25519.h"
#include "family/core/build_number.h"
#include "family/core/hookup.h"
#include "family/core/link_text.h"
#include "family/core/package_check.h"
#include "family/core/profile.h"
#include "family/core/registry.h"
#include "family/core/url_launcher.h"
#include "family/update/process_control.h"
#include "family/views/app_tile.h"
#include "family/views/apps_button.h"
#include "family/views/apps_page.h"
#include "family/views/widget_update_prompt.h"
#include "i18n/i18n.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QApplication>
#include <QCoroTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using namespace std::chrono_literals;

// Records what would have been opened; answers as told.
class RecordingLauncher final : public UrlLauncher {
public:
    // Appends each opened URL to the caller's list and answers the fixed value, so a test decides
    // whether opening counts as a success.
    RecordingLauncher(QList<QUrl>* opened, bool answer) : _opened(opened), _answer(answer) {}
    QCoro::Task<bool> open(QUrl url) override {
        _opened->append(url);
        co_return _answer;
    }

private:
    QList<QUrl>* _opened;
    bool _answer;
};

// Dereferences the lookup, so the id must name a built-in app. With install set, the offer
// installs a sibling rather than updating it.
OlvaUpdate offerOf(const QString& id, qint64 build, bool install = false) {
    OlvaUpdate update;
    update.app = *builtinOlvaApp(id);
    update.build = build;
    update.install = install;
    return update;
}

// A shown window, in-memory preferences, a registry that fetches nothing (discard port), the
// profile folder in a temporary directory and the offers the checks find.
class AppsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // Keeps the profile folder under the temporary directory; writeProfile writes to
        // TAVERO/profile.json there.
        qputenv("XDG_CONFIG_HOME", dir.path().toUtf8());
        // A copy that takes updates: it trusts a release key (the test binary's own folder is
        // writable).
        trustedBefore = olvaReleasePublicKey();
        olvaSetReleasePublicKey(crypto::ed25519Generate().publicKey);
        registry.emplace(*preferences, QStringLiteral("http://127.0.0.1:9"));
        // The first source gives this app's own offer and counts each check; the second gives the
        // sibling offers. Both return copies of the fixture's current values, so a test can change
        // the offers before the next check.
        OlvaAppsPage::setUpdateSources(
            [this](bool) -> QCoro::Task<std::optional<OlvaUpdate>> {
                ++checks;
                // The 150 ms pause keeps isChecking() true long enough for the tests that act
                // while a check runs.
                if (slowChecks) {
                    auto waiting = QCoro::sleepFor(150ms);
                    co_await std::move(waiting);
                }
                // A copy: QCoro moves a member returned as it is.
                co_return std::optional<OlvaUpdate>(selfOffer);
            },
            [this]() -> QCoro::Task<QList<OlvaUpdate>> {
                co_return QList<OlvaUpdate>(siblingOffers);
            });
        // The count is global, so each test starts from zero.
        olvaUpdateCount().set(0);
        root.resize(600, 900);
        root.show();
    }
    void TearDown() override {
        // The page goes first, while the sources, launcher and registry it may still use remain in
        // place; each global the fixture changed is then put back.
        delete page;
        OlvaAppsPage::setUpdateSources({}, {});
        launcher.reset();
        olvaProfileOf = [] {
            return QMap<QString, QString>();
        };
        registry.reset();
        olvaSetReleasePublicKey(trustedBefore);
        // Undoes the programPath replaced by the read-only-folder cases.
        olvaProcessControl() = savedProcess;
        qunsetenv("XDG_CONFIG_HOME");
    }

    void writeProfile(const QByteArray& json) {
        // The folder is made first, since QFile does not create directories.
        QDir().mkpath(dir.filePath("TAVERO"));
        QFile file(dir.filePath("TAVERO/profile.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(json);
    }
    // Opens the page and waits until it has loaded and its first check has ended.
    OlvaAppsPage* open() {
        // The task from exec() is not awaited; the page runs on the event loop, and qWaitFor spins
        // that loop until loading and the first check are done.
        page = new OlvaAppsPage(&root);
        auto shown = page->exec();
        Q_UNUSED(shown);
        // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitFor([this] { return page->isLoaded() && !page->isChecking(); }));
        return page;
    }
    template <typename T = QWidget> T* find(const QString& name) const {
        return page->findChild<T*>(name);
    }
    QStringList names(const QString& pattern) const {
        // Names come in findChildren order, which the tests compare with the order shown on the
        // page.
        QStringList found;
        for (const QWidget* widget : page->findChildren<QWidget*>(QRegularExpression(pattern)))
            found << widget->objectName();
        return found;
    }
    QString message() const {
        // Searched from root and blank while hidden, so callers wait for a non-empty text to know
        // that a message appeared.
        const auto* text = root.findChild<QLabel*>("message-text");
        return text != nullptr && text->isVisible() ? text->text() : QString();
    }

    QTemporaryDir dir;
    QByteArray trustedBefore;
    // Captured when the fixture is built, before any test replaces programPath.
    OlvaProcessControl savedProcess = olvaProcessControl();
    test::ScopedMemoryPreferences preferences;
    // Optional so that SetUp builds it after the preferences exist and TearDown destroys it before
    // the key is restored.
    std::optional<ScopedInstance<OlvaRegistry>> registry;
    std::optional<ScopedInstance<RecordingLauncher>> launcher;
    QWidget root;
    // A QPointer becomes null when the page deletes itself on close, and deleting a null pointer
    // does nothing.
    QPointer<OlvaAppsPage> page;
    std::optional<OlvaUpdate> selfOffer;
    QList<OlvaUpdate> siblingOffers;
    // Counts calls of the self-offer source, which is one for each check started.
    int checks = 0;
    bool slowChecks = false;
};

// Runs without the fixture and leaves the global count back at zero.
TEST(OlvaAppsButton, BadgeAndTooltipFollowTheUpdateCount) {
    OlvaAppsButton button;
    const auto* badge = button.findChild<QLabel*>("olva-apps-badge");
    const auto* icon = button.findChild<QToolButton*>("olva-apps");
    EXPECT_NE(button.findChild<QToolButton*>("olva-help-button"), nullptr);
    olvaUpdateCount().set(3);
    EXPECT_EQ(badge->text(), "3");
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(icon->toolTip(), "TAVERO apps · Update available");
    olvaUpdateCount().set(0);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(icon->toolTip(), "TAVERO apps");
}

TEST_F(AppsPageTest, ChipsFollowTheProfileKeyOrderAndConnectNeedsOne) {
    // Third case: chips follow the profile's key order (name, bearing, facing), not the file's
    // order. Padding stays in the text and a whitespace-only value still shows, while an empty
    // value, an unknown key and underscore keys are dropped. Fourth case: own details win over the
    // file, a blank own value lets the file's value through, and own keys add chips.
    const struct {
        const char* name;
        QByteArray profile;
        QMap<QString, QString> own; // this app's own details
        QStringList chips;          // texts, in order
    } cases[] = {
        {"no file", {}, {}, {}},
        {"not an object", "[1, 2]", {}, {}},
        {"order, padding, blanks, empty, unknown and bookkeeping keys",
         R"({"facing": "East", "name": "  Asha ", "mobile": "", "bearing": "   ",
             "colour": "red", "_by": "notes", "_at": "5"})",
         {},
         {"Name:   Asha ", "Bearing (°):    ", "Facing: East"}},
        {"own details over the file, blank ones ignored",
         R"({"name": "Asha", "dob": "1990-01-01"})",
         {{"name", "Ravi"}, {"dob", "  "}, {"vehicle", "KA 01"}},
         {"Name: Ravi", "Date of birth: 1990-01-01", "Vehicle no.: KA 01"}},
    };
    for (const auto& c : cases) {
        // Removing the file first keeps an earlier case's profile out of the next one; "no file"
        // writes nothing.
        QFile::remove(dir.filePath("TAVERO/profile.json"));
        if (!c.profile.isEmpty())
            writeProfile(c.profile);
        olvaProfileOf = [own = c.own] {
            return own;
        };
        open();
        QStringList chips;
        for (const QLabel* chip : page->findChildren<QLabel*>(QRegularExpression("^olva-chip-")))
            chips << chip->text();
        EXPECT_EQ(chips, c.chips) << c.name;
        ASSERT_NE(find<QPushButton>("olva-connect"), nullptr) << c.name;
        // Connect is enabled exactly when at least one chip shows, and the placeholder text exists
        // exactly when none does.
        EXPECT_EQ(find<QPushButton>("olva-connect")->isEnabled(), !c.chips.isEmpty()) << c.name;
        const auto* nothing = find<QLabel>("olva-nothing-to-share");
        EXPECT_EQ(nothing != nullptr, c.chips.isEmpty()) << c.name;
        if (nothing != nullptr) {
            EXPECT_EQ(nothing->text(), "Nothing to share yet — details you give another TAVERO app "
                                       "on this computer appear here.");
        }
        // Deleted so that the next open() builds a fresh page.
        delete page;
    }
}

TEST_F(AppsPageTest, ConnectSharesTheTrimmedDetailsOrSaysNoneWasReached) {
    writeProfile(R"({"name": "  Asha ", "bearing": "  ", "_by": "notes"})");
    open();
    QTest::mouseClick(find<QPushButton>("olva-connect"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !message().isEmpty(); }));
    EXPECT_EQ(message(), "Connected — your other TAVERO apps now have these details.");
    EXPECT_FALSE(page->isConnecting());
    // Sharing trims values, drops blank ones and stamps _by with this app's id.
    const QMap<QString, QString> written = loadOlvaProfile(dir.filePath("TAVERO/profile.json"));
    EXPECT_EQ(written.value("name"), "Asha");
    EXPECT_FALSE(written.contains("bearing"));
    EXPECT_EQ(written.value("_by"), "authenticator");

    // The profile folder cannot be made: nothing reached.
    delete page;
    // A plain file named TAVERO stands where the folder must go, so it cannot be created and the
    // share reaches nothing.
    QDir(dir.filePath("TAVERO")).removeRecursively();
    // Own details keep a chip, and so an enabled Connect, without a profile file.
    olvaProfileOf = [] {
        return QMap<QString, QString>{{"name", "Asha"}};
    };
    QFile blocker(dir.filePath("TAVERO"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    open();
    QTest::mouseClick(find<QPushButton>("olva-connect"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return message().startsWith("No other"); }));
    EXPECT_EQ(message(), "No other TAVERO app to connect yet.");
}

TEST_F(AppsPageTest, UpdatesCardCountsUpdatesButNotInstallOffersAndChecksAgain) {
    selfOffer = offerOf("authenticator", 491600);
    // The kundli offer installs rather than updates, so the count is self + notes + khata = 3.
    siblingOffers = {offerOf("notes", 12), offerOf("kundli", 3, true), offerOf("khata", 40)};
    OlvaAppsButton button(&root);
    open();
    EXPECT_EQ(olvaUpdateCount().value(), 3);
    EXPECT_EQ(button.findChild<QLabel*>("olva-apps-badge")->text(), "3");
    EXPECT_EQ(button.findChild<QToolButton*>("olva-apps")->toolTip(),
              "TAVERO apps · Update available");
    // The self row comes first, then the siblings in offer order; the install offer gets no row.
    EXPECT_EQ(
        names("^olva-update-row-"),
        QStringList({"olva-update-row-self", "olva-update-row-notes", "olva-update-row-khata"}));
    EXPECT_NE(find("olva-update-self"), nullptr);
    EXPECT_NE(find("olva-update-khata"), nullptr);
    EXPECT_EQ(find("olva-all-up-to-date"), nullptr);
    const auto* status = find("olva-update-row-self")->findChild<QLabel*>("olva-update-status");
    // The status shows a date derived from the build number by olvaBuildDate.
    EXPECT_EQ(status->text(), "Released " + olvaBuildDate(491600));

    selfOffer.reset();
    // On the second check only the install offer is left: the count drops to 0 and the self row
    // alone remains, reading "Up to date".
    siblingOffers = {offerOf("kundli", 3, true)};
    QTest::mouseClick(find<QToolButton>("olva-check-again"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("olva-all-up-to-date") != nullptr; }));
    EXPECT_EQ(olvaUpdateCount().value(), 0);
    EXPECT_EQ(names("^olva-update-row-"), QStringList({"olva-update-row-self"}));
    EXPECT_NE(find("olva-up-to-date-self"), nullptr);
    EXPECT_EQ(find("olva-update-row-self")->findChild<QLabel*>("olva-update-status")->text(),
              "Up to date");
    EXPECT_TRUE(button.findChild<QLabel*>("olva-apps-badge")->isHidden());
}

TEST_F(AppsPageTest, ACopyThatTakesNoUpdateSaysWhyAndCountsNone) {
    selfOffer = offerOf("authenticator", 491600);
    const struct {
        const char* name;
        bool trustsAKey;
        bool writable;
        const char* says;
    } cases[] = {
        {"a build that trusts no release key", false, true,
         "This copy does not update itself — updates come through its installer or package "
         "manager."},
        {"an install folder the user cannot change", true, false,
         "This copy cannot update itself: its install folder is read-only for you. Updates come "
         "through its installer or package manager."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty key stands for a build that trusts no release key.
        olvaSetReleasePublicKey(c.trustsAKey ? crypto::ed25519Generate().publicKey : QByteArray());
        // A program that is not where it says it is stands for a folder the user cannot write.
        olvaProcessControl().programPath = [&c, this] {
            return c.writable ? savedProcess.programPath() : dir.filePath("elsewhere/keywell");
        };
        // Set high first, to show that opening the page resets it even though a self offer exists.
        olvaUpdateCount().set(7);
        open();
        EXPECT_EQ(olvaUpdateCount().value(), 0);
        EXPECT_EQ(find("olva-update-self"), nullptr);
        EXPECT_EQ(find("olva-up-to-date-self"), nullptr);
        EXPECT_EQ(find("olva-all-up-to-date"), nullptr);
        EXPECT_EQ(find("olva-update-row-self")->findChild<QLabel*>("olva-update-status")->text(),
                  QString::fromUtf8(c.says));
        // The update itself says the same, and nothing is downloaded.
        auto updating = runOlvaUpdate(std::make_shared<WidgetUpdatePrompt>(page), *selfOffer);
        EXPECT_FALSE(test::await(std::move(updating)));
        EXPECT_TRUE(QTest::qWaitFor([&] { return message() == QString::fromUtf8(c.says); }))
            << message().toStdString();
        delete page;
    }
}

TEST_F(AppsPageTest, ACheckRedrawsTheUpdatesCardAndLeavesTheListAsItIs) {
    open();
    // QPointers tell whether these widgets were destroyed by the check.
    const QPointer<QWidget> card = find("olva-updates-card");
    const QPointer<QWidget> tile = find("olva-app-kundli");
    ASSERT_TRUE(card && tile);
    selfOffer = offerOf("authenticator", 491600);
    QTest::mouseClick(find<QToolButton>("olva-check-again"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return find("olva-update-self") != nullptr; }));
    // Gives the old card's deferred deletion a turn of the event loop before it is checked.
    QTest::qWait(10);
    EXPECT_TRUE(card.isNull());
    // The same tile object means the check rebuilt only the card and left the app list alone.
    EXPECT_EQ(find("olva-app-kundli"), tile.data());
    // The card keeps its place above the sections.
    const QWidget* fresh = find("olva-updates-card");
    ASSERT_NE(fresh, nullptr);
    EXPECT_LT(fresh->geometry().top(), find("olva-section-general")->geometry().top());
}

TEST_F(AppsPageTest, ATileShowsTheAppsNameAndDescriptionAndWrapsThem) {
    open();
    const auto* tile = find<OlvaAppTile>("olva-app-kundli");
    ASSERT_NE(tile, nullptr);
    const OlvaApp kundli = *builtinOlvaApp("kundli");
    EXPECT_EQ(tile->name(), kundli.name);
    EXPECT_EQ(tile->about(), olvaAbout(kundli));
    EXPECT_EQ(tile->accessibleName(), kundli.name);
    EXPECT_EQ(tile->accessibleDescription(), olvaAbout(kundli));
    // Narrower, the description takes more lines and the row grows; never below its content.
    EXPECT_GT(tile->heightForWidth(220), tile->heightForWidth(900));
    EXPECT_GE(tile->heightForWidth(900), 30 + 20);
    // The tile's current height matches heightForWidth at its current width.
    EXPECT_EQ(tile->height(), tile->heightForWidth(tile->width()));
}

TEST_F(AppsPageTest, ComingBackToTheAppChecksAgainUnlessACheckRuns) {
    slowChecks = true;
    open();
    EXPECT_EQ(checks, 1);
    // Emitting the signal directly stands for the app becoming active again.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive);
    ASSERT_TRUE(page->isChecking());
    // A second activation while the slow check runs starts nothing new.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationActive); // one runs: no second
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->isChecking(); }));
    EXPECT_EQ(checks, 2);
    // Becoming inactive starts no check.
    emit qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(checks, 2);
}

// The app's own lifecycle counts the window coming back from the task bar or the tray as a
// return, also where no window manager hands the focus back.
TEST_F(AppsPageTest, TheWindowComingBackChecksAgainUnlessACheckRuns) {
    slowChecks = true;
    open();
    EXPECT_EQ(checks, 1);
    // Minimizing starts no check; restoring does.
    root.showMinimized();
    QTest::qWait(20);
    EXPECT_EQ(checks, 1); // going away checks nothing
    root.showNormal();
    ASSERT_TRUE(QTest::qWaitFor([this] { return page->isChecking(); }));
    root.showMinimized();
    root.showNormal(); // one runs: no second
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->isChecking(); }));
    EXPECT_EQ(checks, 2);
    // Hiding and showing again also counts as coming back.
    root.hide(); // into the tray
    QTest::qWait(20);
    EXPECT_EQ(checks, 2);
    root.show();
    ASSERT_TRUE(QTest::qWaitFor([this] { return checks == 3 && !page->isChecking(); }));
}

// Cards rebuilt by a check or a share join the end of the window's Tab chain unless the page
// puts them back: Tab then went from "Connect" over every tile before it reached "Check again".
TEST_F(AppsPageTest, TabGoesDownThePageAsShownAndTheKeyboardStaysOnCheckAgain) {
    writeProfile(R"({"name": "Asha"})");
    selfOffer = offerOf("authenticator", 491600);
    slowChecks = true;
    // The window must be active for focus and key clicks to land on its widgets.
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    open();
    QList<OlvaApp> family = olvaApps();
    // This app is left out because it gets no tile of its own; the first tile is the first app of
    // the first section.
    family.removeIf([](const OlvaApp& app) { return app.id == "authenticator"; });
    const auto sections = olvaBySection(family);
    ASSERT_FALSE(sections.isEmpty());
    const QString firstTile = "olva-app-" + sections.first().second.first().id;
    const QStringList downThePage = {"olva-connect", "olva-check-again", "olva-update-self",
                                     firstTile};
    // Presses the key on whichever widget has focus and records the focused widget's name after
    // each step, or an empty name when nothing has focus.
    const auto walk = [this](Qt::Key key, Qt::KeyboardModifiers modifiers, int steps) {
        QStringList visited;
        for (int step = 0; step < steps; ++step) {
            QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            visited << (QApplication::focusWidget() != nullptr
                            ? QApplication::focusWidget()->objectName()
                            : QString());
        }
        return visited;
    };
    // After a share too, which rebuilds the connect card.
    for (const bool shared : {false, true}) {
        // Starting on the back button puts the first Tab on Connect.
        find("page-back")->setFocus(Qt::OtherFocusReason);
        EXPECT_EQ(walk(Qt::Key_Tab, Qt::NoModifier, 4), downThePage) << shared;
        EXPECT_EQ(walk(Qt::Key_Tab, Qt::ShiftModifier, 3),
                  QStringList({"olva-update-self", "olva-check-again", "olva-connect"}))
            << shared;
        if (!shared) {
            // Return presses Connect; the share rebuilds the connect card, and focus must land on
            // the new button.
            QTest::keyClick(find("olva-connect"), Qt::Key_Return); // Enter presses it
            ASSERT_TRUE(QTest::qWaitFor([this] { return !message().isEmpty(); }));
            ASSERT_TRUE(QTest::qWaitFor([this] { return find("olva-connect") != nullptr; }));
            EXPECT_EQ(QApplication::focusWidget(), find("olva-connect"));
        }
    }
    // "Check again" by keyboard: while the check runs a running bar stands in its place and the
    // page holds the keyboard; afterwards the keyboard is on "Check again" once more.
    find("olva-check-again")->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(find("olva-check-again"), Qt::Key_Space);
    ASSERT_TRUE(page->isChecking());
    // While the running bar stands in for the button, the page itself holds focus.
    EXPECT_EQ(QApplication::focusWidget(), page.data());
    ASSERT_TRUE(QTest::qWaitFor([this] { return !page->isChecking(); }));
    // One check on opening plus this one.
    EXPECT_EQ(checks, 2);
    ASSERT_NE(find("olva-check-again"), nullptr);
    EXPECT_EQ(QApplication::focusWidget(), find("olva-check-again"));
    EXPECT_EQ(find("olva-update-self")->accessibleDescription(),
              "This app, Released " + olvaBuildDate(491600));
    // A tile opens its app with Enter as with Space.
    QList<QUrl> opened;
    launcher.emplace(&opened, true);
    find(firstTile)->setFocus(Qt::OtherFocusReason);
    // Keypad Enter sends Key_Enter with KeypadModifier, which differs from Return.
    QTest::keyClick(find(firstTile), Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 1; }));
    QTest::keyClick(find(firstTile), Qt::Key_Space);
    EXPECT_TRUE(QTest::qWaitFor([&] { return opened.size() == 2; })) << opened.size();
}

TEST_F(AppsPageTest, OneSectionWhenEveryAppIsBusiness) {
    QList<OlvaApp> apps;
    for (const OlvaApp& app : builtinOlvaApps()) {
        OlvaApp business = app;
        // Moving every app into one section leaves a single section heading.
        business.section = "business";
        apps.append(business);
    }
    setOlvaApps(apps);
    open();
    EXPECT_EQ(names("^olva-section-"), QStringList({"olva-section-business"}));
    // The section's count label and the tile count agree, and this app has no tile.
    EXPECT_EQ(find("olva-section-business")->findChild<QLabel*>("section-count")->text(), "20");
    EXPECT_EQ(names("^olva-app-").size(), 20);
    EXPECT_EQ(find("olva-app-authenticator"), nullptr);
}

TEST_F(AppsPageTest, ARegistryFetchedInTheBackgroundShowsAtOnceAndKeepsTheKeyboardOnItsTile) {
    root.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&root));
    open();
    const QPointer<QWidget> before = find("olva-app-kundli");
    ASSERT_TRUE(before);
    before->setFocus(Qt::OtherFocusReason);
    OlvaApp fresh = *builtinOlvaApp("notes");
    // A copy of notes under a new id and name; notes itself leaves the list, so its tile goes.
    fresh.id = "ledger";
    fresh.name = "Ledger Book";
    setOlvaApps({*builtinOlvaApp("authenticator"), *builtinOlvaApp("kundli"), fresh});
    // Raising the version signals a fetched registry, and the page redraws from setOlvaApps at
    // once.
    olvaRegistryVersion().set(olvaRegistryVersion().value() + 1);
    QTest::qWait(10);
    EXPECT_EQ(names("^olva-app-"), QStringList({"olva-app-ledger", "olva-app-kundli"}));
    EXPECT_EQ(find<OlvaAppTile>("olva-app-ledger")->name(), "Ledger Book");
    // The old kundli tile is destroyed and focus moves to the new tile with the same id.
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(QApplication::focusWidget(), find("olva-app-kundli"));
}

// Every step of a check and of the loading asks whether the page is still shown: a page closed
// meanwhile neither sets the count nor touches its widgets.
TEST_F(AppsPageTest, APageClosedWhileItsCheckRunsChangesNothing) {
    selfOffer = offerOf("authenticator", 491600);
    slowChecks = true;
    page = new OlvaAppsPage(&root);
    auto shown = page->exec();
    Q_UNUSED(shown);
    // Closing comes during the 150 ms pause of the first check.
    ASSERT_TRUE(QTest::qWaitFor([this] { return checks == 1; }));
    page->close();
    // Waiting past the pause lets the check finish; it must leave the count at zero.
    QTest::qWait(300);
    EXPECT_EQ(olvaUpdateCount().value(), 0);
    // Closing deleted the page, so the QPointer is null.
    EXPECT_TRUE(page.isNull());
}

TEST_F(AppsPageTest, ATileOpensItsAppsPageOrSaysItCouldNot) {
    for (const bool launched : {true, false}) {
        QList<QUrl> opened;
        // emplace replaces the launcher each round, so each round answers with its own value.
        launcher.emplace(&opened, launched);
        open();
        QTest::mouseClick(find("olva-app-kundli"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opened.isEmpty(); })) << launched;
        // The URL is the app's web address plus a query naming the action and this app.
        EXPECT_EQ(opened, QList<QUrl>({QUrl(builtinOlvaApp("kundli")->webUrl() +
                                            "?do=home&from=authenticator")}));
        // A short wait gives a failure message time to appear.
        QTest::qWait(10);
        EXPECT_EQ(message(), launched ? QString() : QString("Could not open it.")) << launched;
        delete page;
    }
}

TEST_F(AppsPageTest, ALanguageChangeRedrawsThePage) {
    open();
    const auto heading = [this] {
        return find("olva-section-occult")->findChild<QLabel*>("section-heading")->text();
    };
    const QString english = heading();
    auto switching = setLang("hi", preferences.get());
    // setLang is a coroutine and must finish before the headings are read.
    test::await(std::move(switching));
    EXPECT_NE(heading(), english);
    for (const OlvaSection& section : olvaSections()) {
        if (section.id == "occult") {
            EXPECT_EQ(heading(), rt(section.heading));
        }
    }
    EXPECT_EQ(find<QLabel>("title-text")->text(), rt("TAVERO apps"));
    // The Hindi title differs from the English one, so the match above is not English passing by
    // chance.
    EXPECT_NE(find<QLabel>("title-text")->text(), "TAVERO apps");
    auto back = setLang("en", preferences.get());
    test::await(std::move(back));
    // Switching back restores the first text.
    EXPECT_EQ(heading(), english);
    EXPECT_EQ(find<QLabel>("title-text")->text(), "TAVERO apps");
}

} // namespace
} // namespace keywell
