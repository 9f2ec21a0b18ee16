/*
 * Exercises the import of another app's export file, from the point a path is chosen to the
 * message that counts the results. The fixture writes test bytes into a temporary folder, and
 * start hands the path to importFromAppFile. For encrypted files, answerPassword fills the
 * dialog's single field. The tests cover counting new, present and skipped accounts, a wrong
 * password being retried in the same dialog, files that cannot be read, and the add menu and
 * settings entries that open a file through the fixture's picker.
 */
#include "crypto/aes_gcm.h"
#include "crypto/pbkdf2.h"
#include "screen_fixture.h"
#include "screens/add_menu.h"
#include "screens/import_from_app.h"
#include "screens/settings_screen.h"

#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTemporaryDir>

using namespace keywell;
using namespace keywell::test;

namespace {

// The comment line and the blank line are not counted. The 12-digit link is outside the 5 to 10
// digit range, so it is the one left out.
const QByteArray twoLinks = "# two accounts\n"
                            "otpauth://totp/Acme:ann?secret=JBFHX9CSUMMI2IFV&digits=7\n"
                            "\n"
                            "otpauth://steam/Steam:dana?secret=GEZDGNBVGY3TQOJQ\n"
                            "otpauth://totp/Odd:x?secret=JBFHX9CSUMMI2IFV&digits=12\n";

// A 2FAS backup whose one service is sealed under `password` (schema 4's encrypted form).
QByteArray encryptedTwoFas(const QString& password) {
    const QByteArray salt(32, '\x05');
    const QByteArray iv(12, '\x07');
    // The fixed salt and IV make the backup the same on every run. The key is derived with
    // PBKDF2-SHA256 at 10000 iterations and is 32 bytes long.
    const QByteArray key = crypto::pbkdf2Sha256(password.toUtf8(), salt, 10000, 32);
    const QByteArray services = R"([{"name":"Vault","secret":"JBSWY3DPEHPK3PXP",)"
                                R"("otp":{"account":"kim","tokenType":"TOTP"}}])";
    const crypto::Sealed sealed = crypto::aesGcmSeal(key, iv, services);
    // The sealed field holds three base64 parts joined by colons: ciphertext with the tag
    // appended, then the salt, then the IV.
    return R"({"services":[],"schemaVersion":4,"servicesEncrypted":")" +
           (sealed.ciphertext + sealed.tag).toBase64() + ":" + salt.toBase64() + ":" +
           iv.toBase64() + "\"}";
}

class ImportFromAppTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
    }
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }
    void start(const QString& path) {
        importFromAppFile(home, services, path);
        QApplication::processEvents();
    }
    void answerPassword(const QString& password) {
        ASSERT_TRUE(waitFor([&] { return find("password-dialog") != nullptr; }));
        QWidget* asking = find("password-dialog");
        asking->findChild<QLineEdit*>("password-1")->setText(password);
        QTest::mouseClick(asking->findChild<QAbstractButton*>("dialog-ok"), Qt::LeftButton);
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(ImportFromAppTest, ImportsOnceThenCountsWhatIsAlreadyHere) {
    const QString path = write("links.txt", twoLinks);
    start(path);
    EXPECT_TRUE(waitForMessage("Imported 2, 1 left out")) << message().toStdString();
    ASSERT_EQ(services.vault->accounts().size(), 2);
    EXPECT_EQ(services.vault->accounts()[0].digits, 7);
    EXPECT_EQ(services.vault->accounts()[1].type, "steam");
    // The bar is removed before the second import so the next wait matches only the new message.
    ui::MessageBar::current(window)->deleteLater();
    QApplication::processEvents();

    start(path);
    // The repeat finds both valid links already present and still skips the 12-digit one.
    EXPECT_TRUE(waitForMessage("Imported 0, 2 already there, 1 left out"));
    EXPECT_EQ(services.vault->accounts().size(), 2);
}

TEST_F(ImportFromAppTest, AWrongPasswordKeepsTheDialogToTryAgain) {
    start(write("backup.2fas", encryptedTwoFas("open sesame")));
    answerPassword("open says me");
    QLabel* reason = nullptr;
    // The error label exists inside the dialog, so the wait is for it to become visible and not
    // merely to be found.
    ASSERT_TRUE(waitFor([&] {
        reason = find<QLabel>("password-error");
        return reason != nullptr && reason->isVisible();
    }));
    EXPECT_EQ(reason->text(), "Wrong password");
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    // The same dialog takes the second attempt, and on success it closes.
    answerPassword("open sesame");
    EXPECT_TRUE(waitForMessage("Imported 1"));
    EXPECT_EQ(find("password-dialog"), nullptr);
    ASSERT_EQ(services.vault->accounts().size(), 1);
    EXPECT_EQ(services.vault->accounts()[0].issuer, "Vault");
    EXPECT_EQ(services.vault->accounts()[0].label, "kim");
}

TEST_F(ImportFromAppTest, FilesThatCannotBeReadSaySoAndImportNothing) {
    const struct {
        const char* name;
        QByteArray bytes;
        const char* message;
    } cases[] = {
        {"notes.txt", "milk, eggs\n", "This file is not an export that can be imported here."},
        {"cut.json", R"({"header":{"slots":null},"db":{"version":2}})",
         "This file is damaged or is not an export from Aegis."},
        {"bitwarden.json", R"({"encrypted":true,"passwordProtected":true,"data":"x"})",
         "This export cannot be read here; export it without a password."},
    };
    for (const auto& c : cases) {
        start(write(QString::fromLatin1(c.name), c.bytes));
        EXPECT_TRUE(waitForMessage(QString::fromUtf8(c.message))) << c.name;
        ui::MessageBar::current(window)->deleteLater();
        QApplication::processEvents();
    }
    // A path that does not exist gives the same message as an unrecognised file.
    start(dir.filePath("missing.json"));
    EXPECT_TRUE(waitForMessage("This file is not an export that can be imported here."));
    EXPECT_TRUE(services.vault->accounts().isEmpty());
}

TEST_F(ImportFromAppTest, TheAddMenuAndSettingsOfferIt) {
    picker->openPath = write("links.txt", twoLinks);
    showAddMenu(home, services);
    QApplication::processEvents();
    click("add-import-file");
    EXPECT_TRUE(waitForMessage("Imported 2, 1 left out"));
    EXPECT_EQ(picker->openTitle, "Import from another app…");
    ui::MessageBar::current(window)->deleteLater();
    QApplication::processEvents();

    auto* settings = new SettingsScreen(services);
    home->layout()->addWidget(settings);
    QApplication::processEvents();
    // This single counter-based link brings the total to three, on top of the two imported from
    // the add menu.
    picker->openPath = write("more.txt", "otpauth://hotp/Forge:carl?secret=GEZDGNBVGY3TQOJQ");
    click("settings-import");
    EXPECT_TRUE(waitForMessage("Imported 1"));
    EXPECT_EQ(services.vault->accounts().size(), 3);
}
