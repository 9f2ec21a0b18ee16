/*
 * Tests for the add menu opened over the fixture's home widget. openMenu starts showAddMenu in a
 * detached coroutine and sets `done` once the menu, and whatever its chosen entry opened, has
 * finished. Tests pick an entry by name, drive the page it opens (a pasted link, an image file, a
 * screen reading or the key form), then check the vault and the message bar. Screen reading gets
 * its images from a static, replaceable grab function, which TearDown resets so that one test's
 * images do not carry into the next.
 */
#include "engine/otpauth_link.h"
#include "screen_fixture.h"
#include "screens/add_menu.h"
#include "screens/codes_list_view.h"
#include "screens/scan_screen.h"
#include "support/qr_image.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>

using namespace keywell;
using namespace keywell::test;

namespace {

class AddMenuTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
        openMenu();
    }
    // Opens the add menu; `done` turns true when the chosen action has finished.
    void openMenu() {
        // A new flag for each menu, so one that finished earlier does not count for this one.
        done = std::make_shared<bool>(false);
        // home is passed as a QPointer, so the coroutine sees null if home is deleted while the
        // menu is open.
        [](QPointer<QWidget> context, Services services,
           std::shared_ptr<bool> finished) -> QCoro::Task<void> {
            auto menu = showAddMenu(context, services);
            co_await menu;
            *finished = true;
        }(home, services, done);
        // Lets the sheet appear before the test looks for it.
        QApplication::processEvents();
    }
    void TearDown() override { ScanScreen::setScreenGrab(nullptr); }

    std::shared_ptr<bool> done;
};

} // namespace

TEST_F(AddMenuTest, OffersItsEntriesInOrder) {
    QWidget* sheet = find("add-menu");
    ASSERT_NE(sheet, nullptr);
    QStringList names;
    for (QAbstractButton* entry : sheet->findChildren<QAbstractButton*>())
        names << entry->objectName();
    // The expected list relies on the order in which findChildren returns the sheet's buttons.
    EXPECT_EQ(names,
              QStringList({"add-scan", "sheet-key", "add-import", "add-import-file", "add-pair"}));
    EXPECT_EQ(find<QAbstractButton>("add-scan")->text(), "Scan a QR code");
    EXPECT_EQ(find<QAbstractButton>("add-pair")->text(), "Pair for one-tap sign-in");
    const QStringList subtitles = [&] {
        QStringList texts;
        for (QLabel* label : sheet->findChildren<QLabel*>("sheet-subtitle"))
            texts << label->text();
        return texts;
    }();
    // Four subtitles for the five entries.
    EXPECT_EQ(subtitles.size(), 4);
}

TEST_F(AddMenuTest, ClosingTheSheetDoesNothing) {
    // Escape closes the sheet with no choice made, and the menu still finishes.
    QTest::keyClick(find("add-menu"), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return *done; }));
    EXPECT_EQ(find("scan-screen"), nullptr);
}

TEST_F(AddMenuTest, PastedLinkIsHandledAndAnnounced) {
    // The pair entry also opens the scan screen, whose paste field takes the link.
    click("add-pair");
    ASSERT_TRUE(waitFor([&] { return find("scan-screen") != nullptr; }));
    // The spaces around the link must not stop it from being read.
    find<QLineEdit>("scan-paste")->setText(" otpauth://totp/Shop:kim?secret=JBFHX9CSUMMI2IFV ");
    click("scan-use");
    ASSERT_TRUE(waitFor([&] { return *done; }));
    // The message names the issuer from the link's "Shop:" prefix, and the account label is the
    // part after the colon.
    EXPECT_EQ(message(), "Added: Shop");
    ASSERT_EQ(services.vault->accounts().size(), 1);
    EXPECT_EQ(services.vault->accounts()[0].label, "kim");
}

TEST_F(AddMenuTest, QrImageOpenedFromAFileAddsTheAccount) {
    QTemporaryDir dir;
    const QString path = dir.filePath("qr.png");
    ASSERT_TRUE(qrImage("otpauth://totp/Files:ann?secret=GEZDGNBVGY3TQOJQGEZDGNBV&issuer=Files")
                    .save(path));
    // The picker answers the open dialog with this file.
    picker->openPath = path;
    click("add-scan");
    ASSERT_TRUE(waitFor([&] { return find("scan-open-image") != nullptr; }));
    click("scan-open-image");
    ASSERT_TRUE(waitFor([&] { return *done; }));
    EXPECT_EQ(message(), "Added: Files");
    EXPECT_EQ(services.vault->accounts().size(), 1);
}

// One reading of the screen is one operation with one message, however many codes it shows; a
// code that is no sign-in code is ignored beside one that is.
TEST_F(AddMenuTest, CodesReadFromTheScreenAreOneOperationWithOneMessage) {
    const QString ann = "otpauth://totp/Screen:ann?secret=GEZDGNBVGY3TQOJQGEZDGNBV";
    const QString bob = "otpauth://hotp/Screen:bob?secret=JBFHX9CSUMMI2IFV&counter=3";
    const QString stray = "https://example.com/menu";
    struct Case {
        const char* name;
        QStringList codes;
        bool annPresent; // ann is in the vault before the reading
        QString message;
        QStringList labels;
    };
    // Case three adds ann beforehand, so reading ann and bob imports only bob and reports ann as
    // already here.
    const Case cases[] = {
        {"two setup codes", {ann, bob}, false, "Imported 2", {"ann", "bob"}},
        {"a setup code beside another QR code", {stray, ann}, false, "Added: Screen", {"ann"}},
        {"one already here beside a new one",
         {ann, bob},
         true,
         "Imported 1 · already here 1",
         {"ann", "bob"}},
        {"no sign-in code at all", {stray}, false, "This QR code is not a sign-in code.", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.annPresent)
            await(services.vault->add(*parseOtpAuth(ann)));
        // Each grab returns one image with the case's codes side by side in 700 px slots, each
        // code drawn 80 px in and 100 px down.
        ScanScreen::setScreenGrab([codes = c.codes] {
            QImage canvas(QSize(700 * static_cast<int>(codes.size()), 700), QImage::Format_RGB32);
            canvas.fill(Qt::white);
            QPainter painter(&canvas);
            for (int i = 0; i < codes.size(); ++i)
                painter.drawImage(QPoint(80 + 700 * i, 100), qrImage(codes[i]));
            painter.end();
            return QList<QImage>{canvas};
        });
        // The first case uses the menu from SetUp; later cases open a new one after the previous
        // menu has finished.
        if (*done)
            openMenu();
        click("add-import");
        ASSERT_TRUE(waitFor([&] { return find("scan-screen-read") != nullptr; }));
        click("scan-screen-read");
        ASSERT_TRUE(waitFor([&] { return *done; }));
        EXPECT_EQ(message(), c.message);
        QStringList labels;
        for (const OtpAccount& account : services.vault->accounts())
            labels << account.label;
        EXPECT_EQ(labels, c.labels);
        // Empties the vault so that every case starts with no accounts.
        await(services.vault->wipe());
    }
}

TEST_F(AddMenuTest, KeyEntryOpensTheKeyForm) {
    click("sheet-key");
    ASSERT_TRUE(waitFor([&] { return find("add-key-screen") != nullptr; }));
    find<QLineEdit>("add-issuer")->setText("Mail");
    find<QLineEdit>("add-key")->setText("JBFHX9CSUMMI2IFV");
    click("add-save");
    ASSERT_TRUE(waitFor([&] { return *done; }));
    EXPECT_EQ(services.vault->accounts().size(), 1);
}

TEST_F(AddMenuTest, PagesGoAwayWithTheScreenTheyWereOpenedFrom) {
    click("add-scan");
    ASSERT_TRUE(waitFor([&] { return find("scan-screen") != nullptr; }));
    // Deleting the widget the menu was opened from ends the menu, and the scan page goes with it.
    delete home;
    ASSERT_TRUE(waitFor([&] { return *done; }));
    EXPECT_TRUE(waitFor([&] { return find("scan-screen") == nullptr; }));
}

TEST_F(AddMenuTest, TheShellsAddButtonAndTheApprovalsInvitationOpenTheMenu) {
    QTest::keyClick(find("add-menu"), Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return *done; }));
    // The fixture's window is removed before the root gets its own window.
    delete window;
    // A PIN is set before the root starts, and the next check expects the root to open at its home
    // shell.
    await(services.lock->setPin("123456"));
    startRoot();
    ASSERT_EQ(homeName(), "home-shell");
    click("fab-add");
    ASSERT_TRUE(waitFor([&] { return find("add-menu") != nullptr; }));
    click("add-scan");
    ASSERT_TRUE(waitFor([&] { return find("scan-paste") != nullptr; }));
    find<QLineEdit>("scan-paste")->setText("otpauth://totp/Root:ann?secret=JBFHX9CSUMMI2IFV");
    click("scan-use");
    ASSERT_TRUE(waitForMessage("Added: Root"));
    ASSERT_EQ(services.vault->accounts().size(), 1);
    // Waits until the codes list has a row named "acct-" plus the new account's id.
    EXPECT_TRUE(waitFor([&] {
        auto* list = find<CodesListView>("codes-list");
        return list != nullptr &&
               list->indexForName("acct-" + services.vault->accounts()[0].id).isValid();
    }));

    click("tab-approve");
    ASSERT_TRUE(waitFor([&] { return find("approvals-screen") != nullptr; }));
    // The approvals tab's pair button must reach the same add menu.
    click("approvals-pair");
    EXPECT_TRUE(waitFor([&] { return find("add-menu") != nullptr; }));
}
