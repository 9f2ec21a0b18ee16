/*
 * Drives a SettingsScreen over services whose PIN is 123456. Dialogs are found by object name: the
 * identity check takes a PIN or a biometric hook, and the password dialog takes one or two
 * entries. The fixture's picker stands in for file and folder dialogs and records their titles and
 * suggested names. Outcomes are read from message bar texts, the vault's accounts, the lock's
 * settings, and the fixture's box and preferences. Some tests start the whole root to follow an
 * erase back to PIN setup.
 */
#include "i18n/i18n.h"
#include "screen_fixture.h"
#include "screens/settings_screen.h"
#include "store/auto_backup.h"
#include "store/backup.h"
#include "store/desktop_settings.h"
#include "support/hostile_json.h"
#include "ui/message_bar.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QGlyphRun>
#include <QLabel>
#include <QLineEdit>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

using namespace keywell;
using namespace keywell::test;

namespace {

class SettingsScreenTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        await(services.lock->setPin("123456"));
        screen = new SettingsScreen(services);
        show(screen);
    }
    // Language tests change the app language, so each test ends by setting English again.
    void TearDown() override { await(setLang("en")); }

    // Waits up to 5 s for the named widget and returns it, or null if it never appears. Callers
    // assert that it is not null.
    QWidget* dialog(const QString& name) {
        waitFor([&] { return find(name) != nullptr; }, 5000);
        return find(name);
    }
    void enterIdentityPin(const QString& pin) {
        QWidget* identity = dialog("identity-dialog");
        ASSERT_NE(identity, nullptr);
        typePin(pin, identity);
    }
    // The second field is filled only when the dialog has one. The same helper thus answers the
    // export dialog, which has two fields, and the restore dialog, which has one.
    void answerPassword(const QString& first, const QString& second = QString()) {
        QWidget* asking = dialog("password-dialog");
        ASSERT_NE(asking, nullptr);
        asking->findChild<QLineEdit*>("password-1")->setText(first);
        if (auto* again = asking->findChild<QLineEdit*>("password-2"))
            again->setText(second);
        QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-ok"), Qt::LeftButton);
    }
    void addTwo() {
        ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
        ASSERT_TRUE(await(services.vault->add(
            account("Mail", "you", QStringLiteral("GEZDGNBVGY3TQOJQGEZDGNBV")))));
    }
    // Saves a backup of the vault through the test picker into `path`.
    void exportTo(const QString& path, const QString& password = QStringLiteral("correct horse")) {
        picker->savePath = path;
        click("settings-export");
        enterIdentityPin("123456");
        answerPassword(password, password);
        // The expected count follows the vault's size at the time, 2 after addTwo.
        ASSERT_TRUE(waitForMessage(QStringLiteral("Backup saved and checked: %1 accounts")
                                       .arg(services.vault->accounts().size())));
    }
    // Restore goes straight to the password dialog with no identity check.
    void restoreFrom(const QString& path, const QString& password) {
        picker->openPath = path;
        click("settings-restore");
        answerPassword(password);
    }

    QPointer<SettingsScreen> screen;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SettingsScreenTest, ChangePinPassesTheIdentityCheckByPin) {
    click("settings-change-pin");
    enterIdentityPin("123456");
    EXPECT_TRUE(waitFor([&] { return find("change-pin") != nullptr; }));
}

// A wrong PIN in the identity check closes it without opening the change-PIN page. It also adds
// one to the lock's failed count, like a lock-screen attempt.
TEST_F(SettingsScreenTest, WrongPinInTheIdentityCheckCancelsAndCounts) {
    click("settings-change-pin");
    enterIdentityPin("654321");
    ASSERT_TRUE(waitFor([&] { return find("identity-dialog") == nullptr; }));
    QTest::qWait(50);
    EXPECT_EQ(find("change-pin"), nullptr);
    EXPECT_EQ(services.lock->failedCount(), 1);
}

// With biometric on and an accepting hook, the erase switch flips without the PIN dialog ever
// appearing.
TEST_F(SettingsScreenTest, BiometricVerifierAlonePassesTheCheck) {
    await(services.lock->saveSettings({.biometric = true}));
    AppLock::biometricAuth = [](QString) -> QCoro::Task<bool> {
        co_return true;
    };
    click("settings-erase");
    ASSERT_TRUE(waitFor([&] { return services.lock->eraseAfter10(); }));
    EXPECT_EQ(find("identity-dialog"), nullptr);
    EXPECT_TRUE(find<QCheckBox>("settings-erase")->isChecked());
}

// Turning erase on passes the check. Turning it off but cancelling the check keeps it on. Hide
// codes changes with no check at all.
TEST_F(SettingsScreenTest, EraseSwitchNeedsTheCheckBothWaysAndHideCodesDoesNot) {
    click("settings-erase");
    // The switch shows the stored state until the check has passed.
    EXPECT_FALSE(find<QCheckBox>("settings-erase")->isChecked());
    enterIdentityPin("123456");
    ASSERT_TRUE(waitFor([&] { return services.lock->eraseAfter10(); }));
    click("settings-erase");
    QTest::mouseClick(dialog("identity-dialog")->findChild<QAbstractButton*>("dialog-cancel"),
                      Qt::LeftButton);
    QTest::qWait(50);
    EXPECT_TRUE(services.lock->eraseAfter10());
    EXPECT_TRUE(find<QCheckBox>("settings-erase")->isChecked());

    click("settings-hide");
    ASSERT_TRUE(waitFor([&] { return services.lock->hideCodes(); }));
    EXPECT_EQ(find("identity-dialog"), nullptr);
}

TEST_F(SettingsScreenTest, ExportThenRestoreThroughThePicker) {
    addTwo();
    const QString path = dir.filePath("backup.oab");
    exportTo(path);
    // The suggested file name carries the date of the fixture's clock as yyyyMMdd.
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock.nowMillis()).date();
    EXPECT_EQ(picker->suggested, "olva-authenticator-" + today.toString("yyyyMMdd") + ".oab");
    EXPECT_EQ(picker->saveTitle, "Save the backup");

    // Restoring into a vault that already holds both accounts adds none and reports both as
    // already there.
    restoreFrom(path, "correct horse");
    EXPECT_TRUE(waitForMessage("Restored 0 · already here 2"));
    EXPECT_EQ(picker->openTitle, "Restore from a backup");

    // After a wipe, both accounts come back in their saved order, so Mail is at index 1.
    await(services.vault->wipe());
    restoreFrom(path, "correct horse");
    EXPECT_TRUE(waitForMessage("Restored 2"));
    EXPECT_EQ(services.vault->accounts().size(), 2);
    EXPECT_EQ(services.vault->accounts()[1].issuer, "Mail");
}

TEST_F(SettingsScreenTest, RestoreFailuresAreWordedAndAWrongPasswordIsTriedAgain) {
    addTwo();
    const QString backup = dir.filePath("backup.oab");
    exportTo(backup);
    // A wrong password keeps the password dialog open with the reason, to try again there.
    restoreFrom(backup, "");
    QLabel* reason = nullptr;
    waitFor([&] {
        reason = find<QLabel>("password-error");
        return reason != nullptr && reason->isVisible();
    });
    ASSERT_NE(reason, nullptr);
    EXPECT_EQ(reason->text(), "Wrong password, or the file has been changed.");
    EXPECT_NE(message(), "Wrong password, or the file has been changed.");
    answerPassword("correct horse");
    EXPECT_TRUE(waitForMessage("Restored 0 · already here 2"));
    EXPECT_EQ(find("password-dialog"), nullptr);
    // Removing the bar lets the next waitForMessage see a fresh message.
    ui::MessageBar::current(window)->deleteLater();
    QApplication::processEvents();

    const QString notBackup = dir.filePath("notes.txt");
    const QString notUtf8 = dir.filePath("bytes.oab");
    const QString oddJson = dir.filePath("odd.oab");
    writeFileAtomically(notBackup, "hello");
    // A format value whose bytes are not valid UTF-8.
    writeFileAtomically(notUtf8, QByteArray("{\"format\": \"\xC3\x28\"}"));
    // The expected format marker paired with a kdf field of an unexpected kind.
    writeFileAtomically(oddJson, R"({"format": "olva-authenticator-backup", "kdf": 3})");
    QStringList paths{notBackup, notUtf8, oddJson};
    // Files that once crashed the app or stalled it before any password was asked for.
    for (const auto& document : test::hostileDocuments()) {
        // Names follow the list size (3.oab, 4.oab, …), so each file gets its own name.
        paths.append(dir.filePath(QString::number(paths.size()) + ".oab"));
        // Each hostile document becomes the value of "x" in an object that carries the format
        // marker.
        writeFileAtomically(paths.last(),
                            R"({"format":"olva-authenticator-backup","x":)" + document.text + "}");
    }
    // Every file gives the same not-a-backup message, and the vault keeps its 2 accounts.
    for (const QString& path : paths) {
        restoreFrom(path, "whatever");
        EXPECT_TRUE(waitForMessage("This is not a TAVERO Authenticator backup file."))
            << path.toStdString();
        // Let the message go, so the next one is seen as new.
        ui::MessageBar::current(window)->deleteLater();
        QApplication::processEvents();
    }
    EXPECT_EQ(services.vault->accounts().size(), 2);
}

// A file far larger than any backup, or one that never ends, is refused unread and before a
// password is asked.
TEST_F(SettingsScreenTest, RestoreRefusesFilesBeyondTheBoundUnread) {
    addTwo();
    const QString huge = dir.filePath("huge.oab");
    {
        QFile file(huge);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file size is one byte over the bound.
        ASSERT_TRUE(file.resize(Backup::maxFileBytes + 1)); // sparse: nothing is written
    }
    for (const QString& path : {huge, QStringLiteral("/dev/zero")}) {
        SCOPED_TRACE(path.toStdString());
        picker->openPath = path;
        click("settings-restore");
        EXPECT_TRUE(waitForMessage("This is not a TAVERO Authenticator backup file."));
        EXPECT_EQ(find("password-dialog"), nullptr); // the message ended the restore
        // The message goes now, so the next one is seen as new.
        if (ui::MessageBar* bar = ui::MessageBar::current(window))
            bar->deleteLater();
        // Runs the pending deferred delete now, so the bar is gone before the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(services.vault->accounts().size(), 2);
}

// An empty vault stops export before the identity check.
TEST_F(SettingsScreenTest, ExportStopsEarlyWithNothingToSaveOrWhenCancelled) {
    click("settings-export");
    EXPECT_TRUE(waitForMessage("There is nothing to back up yet."));
    EXPECT_EQ(find("identity-dialog"), nullptr);

    addTwo();
    click("settings-export");
    enterIdentityPin("123456");
    QWidget* asking = dialog("password-dialog");
    // "short" has 5 characters, under the minimum of 8, and is refused first. Once the first field
    // is long enough, the mismatch is reported.
    asking->findChild<QLineEdit*>("password-1")->setText("short");
    asking->findChild<QLineEdit*>("password-2")->setText("short");
    QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-ok"), Qt::LeftButton);
    auto* error = asking->findChild<QLabel*>("password-error");
    EXPECT_EQ(error->text(), "Use a password of at least 8 characters.");
    asking->findChild<QLineEdit*>("password-1")->setText("long enough");
    QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-ok"), Qt::LeftButton);
    EXPECT_EQ(error->text(), "The passwords do not match.");
    QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-cancel"), Qt::LeftButton);
    QTest::qWait(50);
    // Cancelling the password dialog means the save picker was never asked for a name.
    EXPECT_TRUE(picker->suggested.isEmpty());

    // Cancelling the save dialog shows nothing afterwards.
    picker->savePath.reset();
    click("settings-export");
    enterIdentityPin("123456");
    answerPassword("long enough", "long enough");
    ASSERT_TRUE(waitFor([&] { return !picker->suggested.isEmpty(); }));
    QTest::qWait(50);
    EXPECT_FALSE(message().startsWith("Backup saved"));
}

// A disk that keeps only part of the backup (or none of it) while reporting the save as done:
// the file is read back, found wanting, removed, and never reported as saved.
TEST_F(SettingsScreenTest, BackupThatDoesNotReadBackIsRemovedAndReported) {
    addTwo();
    const QString path = dir.filePath("short.oab");
    for (const qsizetype kept : {qsizetype(0), qsizetype(40), qsizetype(300)}) {
        SCOPED_TRACE(kept);
        picker->savePath = path;
        // The picker keeps only this many bytes of the written file: 0, 40 or 300 across the
        // rounds.
        picker->keepOnlyBytes = kept;
        click("settings-export");
        enterIdentityPin("123456");
        answerPassword("correct horse", "correct horse");
        EXPECT_TRUE(waitForMessage(
            "The saved backup did not read back correctly, so it was removed. Try again."));
        EXPECT_FALSE(QFile::exists(path));
        // The next round waits for its own message, not this one.
        delete ui::MessageBar::current(root ? static_cast<QWidget*>(root) : window.data());
    }
}

// The chooser offers 13 languages with English first. activated is emitted by hand because
// setCurrentIndex alone does not emit it.
TEST_F(SettingsScreenTest, LanguageChoiceOffersThirteenOwnNamesAndSwitches) {
    auto* choice = find<QComboBox>("settings-language");
    ASSERT_EQ(choice->count(), 13);
    EXPECT_EQ(choice->currentData().toString(), "en");
    EXPECT_EQ(choice->itemText(0), "English");
    const int hindi = choice->findData("hi");
    choice->setCurrentIndex(hindi);
    emit choice->activated(hindi);
    ASSERT_TRUE(waitFor([] { return appLang().value() == "hi"; }));
    // The choice is stored under app_lang in the preferences.
    EXPECT_EQ(preferences->text("app_lang"), "hi");
}

// Preferences that cannot be stored (a full disk) say so, and neither the controls nor the app
// act on a choice the next start would not find.
TEST_F(SettingsScreenTest, APreferenceThatCannotBeStoredSaysSoAndChangesNothing) {
    // Every preference write now fails.
    preferences->failWrites = true;
    const QString notSaved = "The setting could not be saved.";

    auto* tray = find<QCheckBox>("settings-tray");
    // The tray switch is tried only when the screen enables it. It must end unchecked, with tray
    // use still off.
    if (tray->isEnabled()) {
        tray->click();
        EXPECT_TRUE(waitForMessage(notSaved)) << "tray";
        EXPECT_FALSE(tray->isChecked());
        EXPECT_FALSE(desktopSettings().trayEnabled());
        ui::MessageBar::current(window.data())->dismiss();
    }
    // Each entry pairs a chooser and a choice with a check on the app state that should stay
    // unchanged: an idle lock of 0 seconds, or English.
    const struct {
        const char* chooser;
        QVariant choice;
        std::function<bool()> unchanged;
    } choices[] = {
        {"settings-idle-lock", 300,
         [] {
             return desktopSettings().idleLockSeconds() == 0;
         }},
        {"settings-language", "hi",
         [] {
             return appLang().value() == "en";
         }},
    };
    for (const auto& c : choices) {
        auto* chooser = find<QComboBox>(c.chooser);
        const QVariant before = chooser->currentData();
        const int index = chooser->findData(c.choice);
        chooser->setCurrentIndex(index);
        emit chooser->activated(index);
        EXPECT_TRUE(waitForMessage(notSaved)) << c.chooser;
        EXPECT_TRUE(c.unchanged()) << c.chooser;
        // After the failed save, the control shows the value it had before.
        EXPECT_EQ(chooser->currentData(), before) << c.chooser;
        ui::MessageBar::current(window.data())->dismiss();
    }
}

TEST_F(SettingsScreenTest, LanguageNamesAreDrawnAtOneSizeInOneDesign) {
    // Each script in its sans-serif face at the chooser's size; the system's own fallback drew
    // some (Gujarati, Kannada) in a smaller serif face.
    auto* choice = find<QComboBox>("settings-language");
    // The open list uses the same font as the closed chooser.
    EXPECT_EQ(choice->view()->font(), choice->font());
    for (int i = 0; i < choice->count(); ++i) {
        SCOPED_TRACE(choice->itemText(i).toStdString());
        // Lays each name out in the chooser's font. Every resulting glyph run must match its pixel
        // size and come from a family whose name does not contain "Serif".
        QTextLayout layout(choice->itemText(i), choice->font());
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        for (const QGlyphRun& run : layout.glyphRuns()) {
            EXPECT_EQ(run.rawFont().pixelSize(), choice->font().pixelSize());
            EXPECT_FALSE(run.rawFont().familyName().contains("Serif"))
                << run.rawFont().familyName().toStdString();
        }
    }
}

TEST_F(SettingsScreenTest, ShowsTheClockLineAndAutoLockChoice) {
    EXPECT_EQ(find<QLabel>("settings-clock-text")->text(),
              "This computer's clock matches the internet time (checked when online).");
    auto* autoLock = find<QComboBox>("settings-autolock");
    // Auto-lock starts at "30 s". Index 3 must store 300 seconds.
    EXPECT_EQ(autoLock->currentText(), "30 s");
    autoLock->setCurrentIndex(3);
    emit autoLock->activated(3);
    ASSERT_TRUE(waitFor([&] { return services.lock->autoLockSeconds() == 300; }));
}

TEST_F(SettingsScreenTest, AboutShowsTheVersionAndTheBuildWithItsDate) {
    QWidget* row = find("settings-version");
    ASSERT_NE(row, nullptr);
    QStringList texts;
    for (const QLabel* label : row->findChildren<QLabel*>())
        if (!label->text().isEmpty()) // the symbol is a picture
            texts << label->text();
    EXPECT_EQ(texts, QStringList(
                         {"Version", QString::fromUtf8("1.0.0 \u00B7 Build 491542 (08-12-2026)")}));
}

TEST_F(SettingsScreenTest, EraseReachedFromTheIdentityCheckEmptiesMemoryToo) {
    // Deleting the fixture's window also removes the shown screen, so the root can start on its
    // own.
    delete window;
    addTwo();
    await(services.lock->saveSettings({.eraseAfter10 = true}));
    startRoot();
    ASSERT_EQ(homeName(), "home-shell");
    // Nine wrong PINs in a row, each after the back-off of the one before.
    for (int i = 0; i < 9; ++i) {
        // Calls tryPin directly for nine failures.
        ASSERT_EQ(await(services.lock->tryPin("000000")), PinResult::wrong);
        // The test relies on 601 s outlasting the back-off after each failure, so the next tryPin
        // is judged as wrong rather than refused.
        clock.advanceSeconds(601);
    }
    click("tab-settings");
    click("settings-change-pin");
    // This is the tenth wrong PIN. With erase on, it sends the root to PIN setup.
    enterIdentityPin("000000");
    ASSERT_TRUE(waitFor([&] { return homeName() == "pin-setup"; }));
    // Not only the store: the accounts held in memory are gone, so no later save writes them
    // back.
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    EXPECT_TRUE(box->values.isEmpty());
}

// The shortcuts list names every key the app acts on, not only the window-wide ones: copying,
// the row menu, rename and delete on the list, pasting on the scanner, the sign-in numbers and
// the zoom.
TEST_F(SettingsScreenTest, TheShortcutsListNamesEveryKeyTheAppTakes) {
    click("settings-shortcuts");
    QWidget* table = dialog("shortcuts-table");
    ASSERT_NE(table, nullptr);
    QStringList shown;
    for (QLabel* label : table->findChildren<QLabel*>())
        shown << label->text();
    const QString all = shown.join('\n');
    // Each entry must equal a whole label's text, not part of one. On failure, every shown text is
    // printed.
    for (const char* expected :
         {"Ctrl+N", "Ctrl+F", "Ctrl+L", "Ctrl+Q", "F5", "Return, Ctrl+C", "Shift+F10, Menu", "F2",
          "Del", "Ctrl+V", "1, 2, 3", "Ctrl++, Ctrl+-", "Ctrl+0", "Copy the selected code",
          "Zoom in or out (also Ctrl + mouse wheel)"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(expected))) << expected << "\n"
                                                                 << all.toStdString();
}

// Turning automatic backups on asks who you are, where and with which password, writes the first
// backup at once (opening with that password), and shows the folder; off forgets the password.
TEST_F(SettingsScreenTest, AutomaticBackupsTurnOnWithFolderAndPasswordAndOffAgain) {
    ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
    // The AutoBackup is parented to the vault. The screen is then rebuilt so it is created with
    // services.backups set.
    services.backups = new AutoBackup(*services.vault, *box, *preferences, services.vault);
    delete screen;
    screen = new SettingsScreen(services);
    home->layout()->addWidget(screen);
    screen->show();
    QTemporaryDir folder;

    // The picker returns this folder in place of a folder dialog.
    picker->folderPath = folder.path();
    click("settings-auto-backup");
    enterIdentityPin("123456");
    answerPassword("correct horse", "correct horse");
    ASSERT_TRUE(waitForMessage("Automatic backups are on. The first one is saved."));
    EXPECT_TRUE(find<QCheckBox>("settings-auto-backup")->isChecked());
    EXPECT_TRUE(find<QLabel>("settings-auto-backup-folder")->text().contains(folder.path()));
    // Exactly one backup is written. Restoring it with the chosen password gives the vault's
    // accounts.
    const QStringList written = QDir(folder.path()).entryList(QDir::Files);
    ASSERT_EQ(written.size(), 1);
    QFile file(QDir(folder.path()).filePath(written.first()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(await(Backup::restoreFile(file.readAll(), "correct horse")),
              services.vault->accounts());

    // Turning backups off needs no identity check, and the stored password key can no longer be
    // read from the box.
    click("settings-auto-backup");
    ASSERT_TRUE(waitForMessage("Automatic backups are off."));
    EXPECT_FALSE(find<QCheckBox>("settings-auto-backup")->isChecked());
    EXPECT_FALSE(await(box->read(AutoBackup::passwordKey)));
}
