/*
 * Drives the settings screen's "export for another app" flow the way a user would, through the
 * identity PIN check, the format sheet and then either the plain-text warning or the password
 * dialog, with the fixture's file picker standing in for the save dialog. The first test saves
 * each format and checks the reported count, the suggested file name and the owner-only file mode.
 * It then wipes the vault and reads the file back through the in-app import, comparing account by
 * account. The second test checks each way the flow can stop and that no file is left behind when
 * it does.
 */
#include "screen_fixture.h"
#include "screens/export_for_app.h"
#include "screens/import_from_app.h"
#include "screens/settings_screen.h"
#include "transfer/export_file.h"

#include <QDateTime>
#include <QLineEdit>
#include <QTemporaryDir>
#include <sys/stat.h>

using namespace keywell;
using namespace keywell::test;

namespace {

// Accounts that use what each file must carry: hashes, 7 and 8 digits, odd periods, a counter,
// Steam, and names with the characters links give meaning to.
QList<OtpAccount> sampleAccounts() {
    QList<OtpAccount> accounts;
    accounts << account("Bank", "me");
    OtpAccount seven = account("Forge", "ann@example.com", "5OM4WOOGPLQEF6UGN3CPEOOLWU");
    seven.digits = 7;
    seven.period = 20;
    seven.algorithm = "SHA256";
    OtpAccount counter = account("Vault", "hotp", "GEZDGNBVGY3TQOJQGEZDGNBV");
    counter.type = "hotp";
    counter.counter = 42;
    counter.algorithm = "SHA512";
    counter.digits = 8;
    OtpAccount steam = account("Steam", "gamer", "GEZDGNBVGY3TQOJQ");
    steam.type = "steam";
    steam.digits = 5;
    OtpAccount odd = account("A & B?", "q=1&r=2 #x", "JBSWY3DPEHPK3PXPJBSWY3DP");
    // 3600 seconds is the top of the accepted time-step range of 1 to 3600, so the exported files
    // must carry the largest allowed step.
    odd.period = 3600;
    // A counter-based account's time step is never used, and Aegis keeps none for it.
    OtpAccount slowCounter = account("Forge", "hotp", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    slowCounter.type = "hotp";
    slowCounter.period = 60;
    accounts << seven << counter << steam << odd << slowCounter;
    return accounts;
}

class ExportForAppTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        // startExport types this same PIN into the identity dialog, so the two must match.
        await(services.lock->setPin("123456"));
        show(new SettingsScreen(services));
    }
    void addSamples() {
        for (const OtpAccount& a : sampleAccounts())
            ASSERT_TRUE(await(services.vault->add(a)));
    }
    QWidget* waitForWidget(const QString& name) {
        // Waits up to 5000 ms and then looks again, so callers get nullptr if the widget never
        // appeared.
        waitFor([&] { return find(name) != nullptr; }, 5000);
        return find(name);
    }
    void clickWhenShown(const QString& name) {
        ASSERT_NE(waitForWidget(name), nullptr) << name.toStdString();
        click(name);
    }
    void answerPassword(const QString& first, const QString& second) {
        QWidget* asking = waitForWidget("password-dialog");
        ASSERT_NE(asking, nullptr);
        asking->findChild<QLineEdit*>("password-1")->setText(first);
        // Only a dialog that asks for the password twice has this field; the import's password
        // dialog has one field, which is why callers pass an empty second value there.
        if (auto* again = asking->findChild<QLineEdit*>("password-2"))
            again->setText(second);
        QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-ok"), Qt::LeftButton);
    }
    // From the settings row to the format's entry, past the identity check.
    void startExport(transfer::ExportFormat format) {
        click("settings-export-app");
        QWidget* identity = waitForWidget("identity-dialog");
        ASSERT_NE(identity, nullptr);
        typePin("123456", identity);
        clickWhenShown("sheet-" + transfer::exportFormatName(format));
    }
    void clearMessage() {
        // Removing the current bar keeps the next waitForMessage from matching the previous step's
        // text.
        delete ui::MessageBar::current(window);
        QApplication::processEvents();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ExportForAppTest, EveryFormatIsSavedOwnerOnlyAndImportsBackAsTheSameAccounts) {
    addSamples();
    // This is taken before the stepless record is added, so it lists only the six accounts an
    // export can carry and serves as the reference for the comparison.
    const QList<OtpAccount> meant = services.vault->accounts();
    // A record stored before time steps were bounded: no file can carry it as it is.
    OtpAccount stepless = account("Old", "stepless", "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ");
    // A step of 0 is outside the 1 to 3600 range, so every format must leave this record out and
    // count it.
    stepless.period = 0;
    ASSERT_TRUE(await(services.vault->add(stepless)));
    const QString password = QStringLiteral("pässwörd for Aegis");
    const QDate today = QDateTime::fromMSecsSinceEpoch(clock.nowMillis()).date();
    const struct {
        transfer::ExportFormat format;
        const char* suggested;
    } cases[] = {
        {transfer::ExportFormat::AegisEncrypted, "olva-authenticator-aegis-%1.json"},
        {transfer::ExportFormat::AegisPlain, "olva-authenticator-aegis-plain-%1.json"},
        {transfer::ExportFormat::OtpauthList, "olva-authenticator-otpauth-%1.txt"},
    };
    for (const auto& c : cases) {
        const QString name = transfer::exportFormatName(c.format);
        SCOPED_TRACE(name.toStdString());
        const QString path = dir.filePath(name + ".export");
        picker->savePath = path;
        startExport(c.format);
        if (transfer::exportIsPlain(c.format))
            clickWhenShown("dialog-action"); // past the warning that every secret is in the clear
        else
            answerPassword(password, password);
        // The six sample accounts are exported and the stepless record is the one left out.
        ASSERT_TRUE(waitForMessage("Exported for another app: 6 accounts, 1 left out"))
            << message().toStdString();
        EXPECT_EQ(picker->saveTitle, "Export for another app");
        EXPECT_EQ(picker->suggested,
                  QString::fromLatin1(c.suggested).arg(today.toString("yyyyMMdd")));
        struct stat status {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
        // Only the permission bits are kept, and they must be read and write for the owner alone,
        // with nothing for group or others.
        EXPECT_EQ(status.st_mode & 0777, 0600u);
        clearMessage();

        // Into an empty vault through the in-app import, password and all.
        await(services.vault->wipe());
        importFromAppFile(home, services, path);
        if (!transfer::exportIsPlain(c.format))
            answerPassword(password, QString());
        // The wipe also removed the stepless record, so only the six exported accounts come back.
        ASSERT_TRUE(waitForMessage("Imported 6")) << message().toStdString();
        const QList<OtpAccount> read = services.vault->accounts();
        ASSERT_EQ(read.size(), meant.size());
        for (qsizetype i = 0; i < meant.size(); ++i) {
            OtpAccount back = read[i];
            // Import gives each account a new id, so the id is copied over before comparing the
            // rest.
            back.id = meant[i].id;
            // Counter-based accounts carry no time step in the file, so their step is taken from
            // the reference rather than compared.
            if (back.type == "hotp")
                back.period = meant[i].period;
            EXPECT_EQ(back, meant[i]) << back.toJson().dump();
        }
        // The wipe removed it, so it is added again to give the next format one record to leave
        // out.
        ASSERT_TRUE(await(services.vault->add(stepless)));
        clearMessage();
    }
}

TEST_F(ExportForAppTest, NothingIsWrittenUnlessEveryStepIsPassedAndTheFileReadsBack) {
    click("settings-export-app");
    // With an empty vault the flow stops before the identity check.
    EXPECT_TRUE(waitForMessage("There are no accounts to export yet."));
    EXPECT_EQ(find("identity-dialog"), nullptr);
    clearMessage();
    addSamples();

    // A wrong PIN ends it before the formats are offered.
    click("settings-export-app");
    typePin("654321", waitForWidget("identity-dialog"));
    ASSERT_TRUE(waitFor([&] { return find("identity-dialog") == nullptr; }));
    QTest::qWait(50);
    // The short wait lets any late menu appear before checking that the wrong PIN offered no
    // formats.
    EXPECT_EQ(find("export-menu"), nullptr);

    // Turning back at the warning saves nothing.
    picker->savePath = dir.filePath("links.txt");
    startExport(transfer::ExportFormat::OtpauthList);
    clickWhenShown("dialog-cancel");
    QTest::qWait(50);
    // An empty suggestion shows the save picker was never opened.
    EXPECT_TRUE(picker->suggested.isEmpty());
    EXPECT_FALSE(QFile::exists(dir.filePath("links.txt")));

    // A write that fails is reported; one the disk cut short is removed and reported.
    picker->savePath = dir.filePath("no-such-folder/links.txt");
    startExport(transfer::ExportFormat::OtpauthList);
    clickWhenShown("dialog-action");
    EXPECT_TRUE(waitForMessage("Could not save the file."));
    clearMessage();
    for (const auto format :
         {transfer::ExportFormat::OtpauthList, transfer::ExportFormat::AegisEncrypted}) {
        picker->savePath = dir.filePath("cut.export");
        // The picker keeps only the first 120 bytes of what is written, so the read-back check
        // must fail and remove the file, for both the plain and the encrypted format.
        picker->keepOnlyBytes = 120;
        startExport(format);
        if (transfer::exportIsPlain(format))
            clickWhenShown("dialog-action");
        else
            answerPassword("long enough", "long enough");
        EXPECT_TRUE(waitForMessage("The exported file did not read back correctly, so it was "
                                   "removed. Try again."));
        EXPECT_FALSE(QFile::exists(dir.filePath("cut.export")));
        clearMessage();
    }
}
