/*
 * Tests the desktop app's self-update: a pending package applied at start, a waiting update
 * installed when the app ends, the download dialog with its cancel, joining a download already
 * running, the progress dialog's text, and reading an offer from the app's map. The fixture
 * replaces process control's programPath, startDetached and quit with recorders, so a detached
 * runner shows up in `started` and a requested exit in `quits`, and neither really happens. It
 * moves the cache home into a temporary folder, writes a package there and signs an offer for the
 * next build with the development key. Prompts are built over a shown root widget, so dialogs and
 * messages can be found by object name.
 */
#include "family/core/build_number.h"
#include "family/release_fixture.h"
#include "family/update/download.h"
#include "family/update/process_control.h"
#include "family/update/update.h"
#include "family/update/update_apply.h"
#include "family/update/update_folder.h"
#include "family/views/update_progress.h"
#include "family/views/widget_update_prompt.h"
#include "support/await.h"
#include "support/memory_preferences.h"

#include <QApplication>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace keywell {
namespace {

using Json = nlohmann::json;
using test::await;
using test::writeFile;

// A writable install folder, a package of the next build signed with the development key, and
// the process steps recorded instead of run.
class OlvaUpdateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // The key trusted before is kept so TearDown can restore it; the offers below are signed
        // with the development seed.
        trustedBefore = test::trustDevReleaseKey();
        // Copied before any override, so TearDown puts back the real functions rather than the
        // recorders.
        saved = olvaProcessControl();
        writeFile(dir.filePath("install/keywell"), "program");
        // The program must exist where it runs from; one test points this elsewhere to show that
        // nothing is applied then.
        olvaProcessControl().programPath = [this] {
            return dir.filePath("install/keywell");
        };
        // Records the runner and reports success without starting anything.
        olvaProcessControl().startDetached = [this](const QString& runner, const QStringList&) {
            started.append(runner);
            return true;
        };
        olvaProcessControl().quit = [this] {
            ++quits;
        };
        // Set before any update path is built, so the package, the apply script and partial
        // downloads all land under dir/cache.
        qputenv("XDG_CACHE_HOME", dir.filePath("cache").toUtf8());
        package = dir.filePath("cache/authenticator-491543.zip");
        writeFile(package, "signed package bytes");
        // Signed over the package's bytes; its sha256 and sig are what storeReady writes into the
        // record.
        offer = test::signedOffer(package, olvaBuild + 1, "https://h/authenticator-491543.zip",
                                  test::devReleaseSeed());
        // Shown, so message() can find a visible label on it.
        root.resize(400, 600);
        root.show();
    }
    void TearDown() override {
        olvaProcessControl() = saved;
        olvaSetReleasePublicKey(trustedBefore);
    }
    // The build is a Json rather than an integer, so cases can store fractions, huge numbers or
    // text in the record.
    void storeReady(const Json& build, const QString& path, const OlvaPackageOffer& o) {
        prefs->setText("olva.update.ready", QString::fromStdString(Json{
                                                {"build", build},
                                                {"path", path.toStdString()},
                                                {"sha256", o.sha256.toStdString()},
                                                {"sig",
                                                 o.sig.toStdString()}}.dump()));
    }
    // The window's prompt over the test's root.
    std::shared_ptr<UpdatePrompt> prompt() { return std::make_shared<WidgetUpdatePrompt>(&root); }
    // Gives an empty string when the label is missing or hidden, so tests compare with QString()
    // to mean "nothing was said".
    QString message() const {
        const auto* text = root.findChild<QLabel*>("message-text");
        return text != nullptr && text->isVisible() ? text->text() : QString();
    }

    QTemporaryDir dir;
    QByteArray trustedBefore;
    // In-memory preferences handed to _pendingWindows; each case clears them.
    test::ScopedMemoryPreferences prefs;
    OlvaProcessControl saved;
    QStringList started;
    int quits = 0;
    QString package;
    OlvaPackageOffer offer;
    QWidget root;
};

TEST_F(OlvaUpdateTest, APendingPackageIsAppliedAtStartOnceAndOnlyWhileNewerAndIntact) {
    // Same file, build and URL, but signed with a freshly generated key, so the record no longer
    // matches the trusted signature.
    OlvaPackageOffer otherKey =
        test::signedOffer(package, offer.build, offer.url, crypto::ed25519Generate().seed);
    // The build as a floating-point JSON number: if offer.build were 7, this stores 7.0, and next
    // + 0.5 stores 7.5.
    const double next = double(offer.build);
    const struct {
        const char* name;
        std::optional<Json> build; // none: a record that is not JSON
        QString path;
        OlvaPackageOffer reference;
        // The olva.update.tried value before start; a value equal to the record's build blocks the
        // apply, an older one does not.
        std::optional<qint64> tried;
        bool applied;
        // Records that are unusable are removed; records that are usable but already tried stay.
        bool recordStays;
    } cases[] = {
        {"tried already", offer.build, package, offer, offer.build, false, true},
        {"tried an older one", offer.build, package, offer, olvaBuild, true, true},
        {"not newer any more", olvaBuild, package, offer, {}, false, false},
        {"file gone", offer.build, dir.filePath("cache/gone.zip"), offer, {}, false, false},
        {"package changed since", offer.build, package, otherKey, {}, false, false},
        {"unreadable record", std::nullopt, package, offer, {}, false, false},
        // A build written with a zero fraction is that build; a real fraction, or a number
        // beyond range, is no build at all, and the record is treated as none.
        {"build with a zero fraction", next, package, offer, {}, true, true},
        {"build with a zero fraction, tried", next, package, offer, offer.build, false, true},
        {"build with a fraction", next + 0.5, package, offer, {}, false, false},
        {"build beyond range", 1e300, package, offer, {}, false, false},
        {"build as text", std::to_string(offer.build), package, offer, {}, false, false},
    };
    // Each case starts from empty preferences and zero recorded starts and quits.
    for (const auto& c : cases) {
        prefs->values.clear();
        started.clear();
        quits = 0;
        if (c.build)
            storeReady(*c.build, c.path, c.reference);
        else
            prefs->setText("olva.update.ready", "{\"build\":");
        if (c.tried)
            prefs->setInteger("olva.update.tried", *c.tried);
        // _pendingWindows resolves to whether it applied; an apply starts exactly one runner and
        // asks to quit once.
        EXPECT_EQ(await(_pendingWindows(prompt(), *prefs)), c.applied) << c.name;
        EXPECT_EQ(started.size(), c.applied ? 1 : 0) << c.name;
        EXPECT_EQ(quits, c.applied ? 1 : 0) << c.name;
        EXPECT_EQ(prefs->text("olva.update.ready").has_value(), c.recordStays) << c.name;
        if (c.applied) {
            EXPECT_EQ(message(), "Updating to the new version…") << c.name;
            // Marked tried before the app quits, which is what makes the "tried already" case
            // refuse a second apply.
            EXPECT_EQ(prefs->integer("olva.update.tried"), offer.build) << c.name;
        }
    }
}

// Runs the event loop from first until it is quit; 3 when nothing quits it within 10 s.
int runUntilQuit(const std::function<void()>& first) {
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(3); });
    guard.start(10'000);
    QTimer::singleShot(0, first);
    return QApplication::exec();
}

// Three endings, each expected to start the apply script once and never ask the app to quit.
TEST_F(OlvaUpdateTest, AWaitingUpdateIsAppliedOnceWithoutARestartHoweverTheAppEnds) {
    const struct {
        const char* name;
        bool windowShown; // else hidden, as in the tray
        bool closeWindow; // else the application quits without closing it
    } cases[] = {
        {"the window is closed", true, true},
        {"the application quits", true, false},
        {"the application quits with the window hidden", false, false},
    };
    const QString script = dir.filePath("cache/authenticator_apply.sh");
    for (const auto& c : cases) {
        started.clear();
        prefs->values.clear();
        // Removed so each case reads only the script written during that case.
        QFile::remove(script);
        QWidget window;
        window.setVisible(c.windowShown);
        // A later download replaces the earlier one's listener.
        _installOnExit(&window, dir.filePath("cache/authenticator-older.zip"), offer.build - 1);
        _installOnExit(&window, package, offer.build);
        // Either closes the window and then quits, or quits with the window still open or hidden.
        const int code = runUntilQuit([&] {
            if (c.closeWindow)
                window.close();
            QCoreApplication::quit();
        });
        EXPECT_EQ(code, 0) << c.name;
        // One runner although two installs were registered: the older listener was replaced.
        EXPECT_EQ(started, QStringList{"/bin/sh"}) << c.name;
        // The app is already ending, so no quit is requested.
        EXPECT_EQ(quits, 0) << c.name;
        EXPECT_EQ(prefs->integer("olva.update.tried"), offer.build) << c.name;
        // The script names the newer package and has no line that starts "$exe" again.
        const QByteArray text = test::readFile(script);
        EXPECT_TRUE(text.contains(package.toUtf8())) << c.name;
        EXPECT_FALSE(text.contains("\"$exe\"")) << c.name << ": no restart";
    }
}

TEST_F(OlvaUpdateTest, ClosingTheWindowAppliesAlsoWhenTheScreenIsInTheMagnifier) {
    // With the zoom on, the screen is embedded in a view: a window of its own inside the one
    // the user closes.
    QWidget window;
    // The screen is placed in a graphics scene through a proxy, the way the magnifier embeds it.
    auto* view = new QGraphicsView(new QGraphicsScene(&window), &window);
    auto* screen = new QWidget;
    view->scene()->addWidget(screen);
    window.show();
    // Inside a scene, the screen's window() is not the widget the user closes.
    ASSERT_NE(screen->window(), &window);
    // closingWindow() must lead back to the outer window; closing that window is what must start
    // the script.
    _installOnExit(WidgetUpdatePrompt(screen).closingWindow(), package, offer.build);
    EXPECT_TRUE(window.close());
    EXPECT_EQ(started, QStringList{"/bin/sh"});
}

TEST_F(OlvaUpdateTest, AfterAnApplyWithARestartTheAppEndsWithoutAnotherApply) {
    QWidget window;
    window.show();
    _installOnExit(&window, package, offer.build);
    // Apply with restart: quits once here, and the exit that follows must not start a second
    // script.
    ASSERT_TRUE(_applyWindows(package, offer.build, true)); // "Restart now"
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(runUntilQuit([&] {
                  window.close();
                  QCoreApplication::quit();
              }),
              0);
    // Still one runner after the window closed and the app quit.
    EXPECT_EQ(started.size(), 1);
}

TEST_F(OlvaUpdateTest, APendingPackageWaitsQuietlyWhileTheInstallCannotTakeIt) {
    storeReady(offer.build, package, offer);
    // The program is not where it runs from any more (as for an install that is not ours).
    olvaProcessControl().programPath = [this] {
        return dir.filePath("elsewhere/keywell");
    };
    EXPECT_FALSE(await(_pendingWindows(prompt(), *prefs)));
    // Gives any queued message a chance to appear before checking that none did.
    QTest::qWait(10);
    EXPECT_EQ(message(), QString());
    EXPECT_TRUE(started.isEmpty());
    // Neither tried nor the record is touched, so the package stays pending for a later start.
    EXPECT_FALSE(prefs->integer("olva.update.tried").has_value());
    EXPECT_TRUE(prefs->text("olva.update.ready").has_value());
}

TEST_F(OlvaUpdateTest, RunOlvaUpdateDownloadsWithItsDialogThenRestartsOrSaysWhyNot) {
    test::RawHttpServer server;
    // Serves the package's bytes; the local copy is removed below so a real download must happen.
    server.serve("/authenticator-491543.zip", test::readFile(package));
    OlvaUpdate update{*builtinOlvaApp("authenticator"),
                      offer.build,
                      offer.size,
                      server.url("/authenticator-491543.zip"),
                      false,
                      offer.sha256,
                      offer.sig};
    QFile::remove(package);

    auto running = runOlvaUpdate(prompt(), update);
    // The progress dialog exists right after the call, before the download has finished.
    EXPECT_NE(root.findChild<QWidget*>("update-progress"), nullptr);
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(quits, 1);
    const auto* closed = root.findChild<QWidget*>("update-progress");
    EXPECT_TRUE(closed == nullptr || !closed->isVisible());

    started.clear();
    update.url = server.url("/missing/authenticator-491543.zip");
    // A build other than the downloaded one, so no cached package is reused and the missing URL
    // fails.
    update.build += 1; // not the package already downloaded
    EXPECT_FALSE(await(runOlvaUpdate(prompt(), update)));
    EXPECT_EQ(message(), "Could not download — check your internet connection.");
    EXPECT_TRUE(started.isEmpty());

    // Another app's update must not open a progress dialog over this window.
    OlvaUpdate sibling = update;
    sibling.app = builtinOlvaApps().first();
    ASSERT_FALSE(sibling.isSelf());
    const int dialogs = root.findChildren<QWidget*>("update-progress").size();
    EXPECT_FALSE(await(runOlvaUpdate(prompt(), sibling)));
    EXPECT_EQ(root.findChildren<QWidget*>("update-progress").size(), dialogs);
}

TEST_F(OlvaUpdateTest, CancelEndsAStalledUpdateAndGivesTheAppBack) {
    test::TrickleHttpServer stuck(test::readFile(package), 4, 10, 8); // 8 bytes, then nothing
    OlvaUpdate update{*builtinOlvaApp("authenticator"),
                      offer.build,
                      offer.size,
                      stuck.url("/authenticator-491543.zip"),
                      false,
                      offer.sha256,
                      offer.sig};
    QFile::remove(package);
    // The server state adds up across rounds: requests and drops are 1 after the Escape round and
    // 2 after the button round.
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey);
        auto running = runOlvaUpdate(prompt(), update);
        auto* dialog = root.findChild<OlvaUpdateProgress*>("update-progress");
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return stuck.requests() == (byKey ? 1 : 2); }));
        if (byKey)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(dialog->findChild<QPushButton*>("update-progress-cancel"),
                              Qt::LeftButton);
        EXPECT_FALSE(await(std::move(running)));
        // Nothing is explained on cancel, because the user asked for it.
        EXPECT_EQ(message(), QString()); // the user asked for it: nothing to explain
        EXPECT_TRUE(started.isEmpty());
        EXPECT_TRUE(QTest::qWaitFor([&] { return stuck.dropped() == (byKey ? 1 : 2); }));
        // The partial download is deleted on cancel.
        EXPECT_FALSE(QFile::exists(olvaUpdateFolder() + "/authenticator-491543.zip.part"));
        // Lets the dialog's deferred removal happen before checking that it is gone.
        QTest::qWait(10);
        EXPECT_EQ(root.findChild<OlvaUpdateProgress*>("update-progress"), nullptr);
    }
}

TEST_F(OlvaUpdateTest, TheUpdateButtonJoinsTheDownloadThatRunsAlready) {
    test::TrickleHttpServer slow(test::readFile(package), 4, 20);
    OlvaUpdate update{*builtinOlvaApp("authenticator"),
                      offer.build,
                      offer.size,
                      slow.url("/authenticator-491543.zip"),
                      false,
                      offer.sha256,
                      offer.sig};
    QFile::remove(package);
    // A download already running before the button is pressed.
    auto background = olvaDownload(update.package(), "authenticator", olvaUpdateFolder());
    auto running = runOlvaUpdate(prompt(), update);
    EXPECT_TRUE(await(std::move(running)));
    EXPECT_TRUE(await(std::move(background)).ok());
    // One request proves runOlvaUpdate joined the running download instead of fetching the package
    // again.
    EXPECT_EQ(slow.requests(), 1);
    EXPECT_EQ(started.size(), 1);
    EXPECT_EQ(quits, 1);
}

TEST(OlvaUpdateProgress, SaysDownloadingThenTheRoundedPercentAndCancelsOnlyWhenAsked) {
    QWidget root;
    root.resize(400, 600);
    root.show();
    auto* dialog = new OlvaUpdateProgress(&root, QStringLiteral("🔐 TAVERO Authenticator"));
    // exec() returns something awaitable and does not block here.
    auto showing = dialog->exec();
    Q_UNUSED(showing);
    const auto* text = dialog->findChild<QLabel*>("update-progress-text");
    const auto* bar = dialog->findChild<QProgressBar*>("update-progress-bar");
    ASSERT_TRUE(text && bar);
    EXPECT_EQ(text->text(), "Downloading…");
    // With a maximum of 0 the bar shows activity without a value, until the first fraction
    // arrives.
    EXPECT_EQ(bar->maximum(), 0); // runs without a value
    const struct {
        double fraction;
        const char* shown;
    } cases[] = {{0.0, "Downloading…  0%"},
                 {0.126, "Downloading…  13%"},
                 {0.994, "Downloading…  99%"},
                 {1.0, "Downloading…  100%"}};
    for (const auto& c : cases) {
        dialog->setFraction(c.fraction);
        EXPECT_EQ(text->text(), QString::fromUtf8(c.shown)) << c.fraction;
        // The bar keeps the exact fraction, not the rounded percent.
        EXPECT_EQ(double(bar->value()) / bar->maximum(), c.fraction) << c.fraction;
    }
    // A tap outside leaves it; Escape and "Cancel" end it as cancelled.
    QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
    EXPECT_TRUE(dialog->isVisible());
    for (const bool byKey : {true, false}) {
        SCOPED_TRACE(byKey);
        // A fresh dialog each round, since a cancel ends the one shown.
        auto* shown = new OlvaUpdateProgress(&root, QStringLiteral("🔐 TAVERO Authenticator"));
        auto ending = shown->exec();
        if (byKey)
            QTest::keyClick(shown, Qt::Key_Escape);
        else
            QTest::mouseClick(shown->findChild<QPushButton*>("update-progress-cancel"),
                              Qt::LeftButton);
        EXPECT_EQ(test::await(std::move(ending)), OlvaUpdateProgress::cancelResult);
    }
    // Ends the first dialog, which stayed open after the tap outside.
    dialog->finish(QString());
}

TEST(OlvaOffer, ReadsThisDesktopsMapAndCountsNoInstallOffers) {
    OlvaApp app = *builtinOlvaApp("authenticator");
    // Without a map for this desktop there is no offer.
    EXPECT_FALSE(olvaOffer(app, olvaBuild, {}, false));
    const nlohmann::ordered_json map = {{"build", olvaBuild + 1},
                                        {"zip", "https://h/authenticator-2.zip"},
                                        {"sha256", std::string(64, '0')},
                                        {"sig", "c2ln"}};
#ifdef Q_OS_WIN
    app.windows = map;
#else
    app.linuxOffer = map;
#endif
    const auto update = olvaOffer(app, olvaBuild, {}, false);
    ASSERT_TRUE(update);
    EXPECT_TRUE(update->isSelf());
    // An offer for the running app itself is not counted as an install.
    EXPECT_FALSE(update->install);
    EXPECT_EQ(update->build, olvaBuild + 1);
    // Asking for the android map finds none, so there is no offer.
    EXPECT_FALSE(olvaOffer(app, olvaBuild, {}, true)); // no "android" map
}

} // namespace
} // namespace keywell
