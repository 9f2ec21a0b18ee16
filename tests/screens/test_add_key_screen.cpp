#include "screen_fixture.h"
#include "screens/add_key_screen.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>

using namespace keywell;
using namespace keywell::test;

namespace {

class AddKeyScreenTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
        screen = new AddKeyScreen(home, services);
        result = std::make_shared<std::optional<QStringList>>();
        [](QPointer<AddKeyScreen> page,
           std::shared_ptr<std::optional<QStringList>> out) -> QCoro::Task<void> {
            auto showing = page->exec();
            *out = co_await showing;
        }(screen, result);
    }
    void fill(const QString& issuer, const QString& label, const QString& key) {
        find<QLineEdit>("add-issuer")->setText(issuer);
        find<QLineEdit>("add-label")->setText(label);
        find<QLineEdit>("add-key")->setText(key);
    }
    QString saveAndError() {
        click("add-save");
        QApplication::processEvents();
        return screen ? screen->errorText() : QString();
    }

    QPointer<AddKeyScreen> screen;
    std::shared_ptr<std::optional<QStringList>> result;
};

} // namespace

TEST_F(AddKeyScreenTest, ChecksRunInOrder) {
    struct Case {
        QString issuer, label, key, error;
    } cases[] = {
        // The key is checked first, even when both names are empty.
        {"", "", "not a key!", "That key is not valid — check it and try again."},
        {"", "", "JBSWY3DP", "That key is not valid — check it and try again."},
        {"  ", " \t", "JBSWY3DPEHPK3PXP", "Give the account a name."},
    };
    for (const Case& c : cases) {
        fill(c.issuer, c.label, c.key);
        EXPECT_EQ(saveAndError(), c.error) << c.key.toStdString();
    }
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    EXPECT_FALSE(result->has_value());
}

TEST_F(AddKeyScreenTest, ValidKeyWithOnlyAnAccountNameIsAddedNormalisedAndCloses) {
    fill("", "  me@example.com ", "jbsw y3dp ehpk 3pxp");
    click("add-save");
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    ASSERT_EQ(services.vault->accounts().size(), 1);
    const OtpAccount& added = services.vault->accounts()[0];
    EXPECT_EQ(added.issuer, "");
    EXPECT_EQ(added.label, "me@example.com");
    EXPECT_EQ(added.secret, "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(added.type, "totp");
    EXPECT_EQ(added.algorithm, "SHA1");
    EXPECT_EQ(added.digits, 6);
    EXPECT_EQ(added.period, 30);
    EXPECT_FALSE(added.id.isEmpty());
}

TEST_F(AddKeyScreenTest, AdvancedChoicesGoIntoTheAccount) {
    EXPECT_FALSE(find("add-advanced-section")->isVisible());
    click("add-advanced");
    EXPECT_TRUE(find("add-advanced-section")->isVisible());
    find<QComboBox>("add-type")->setCurrentIndex(1);
    find<QComboBox>("add-algorithm")->setCurrentIndex(2);
    find<QComboBox>("add-digits")->setCurrentIndex(1);
    find<QComboBox>("add-period")->setCurrentIndex(1);
    fill("Bank", "", "JBSWY3DPEHPK3PXP");
    click("add-save");
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    const OtpAccount& added = services.vault->accounts().at(0);
    EXPECT_EQ(added.type, "hotp");
    EXPECT_EQ(added.counter, 0);
    EXPECT_EQ(added.algorithm, "SHA512");
    EXPECT_EQ(added.digits, 8);
    EXPECT_EQ(added.period, 60);
}

TEST_F(AddKeyScreenTest, DuplicateKeepsTheFormOpenWithItsValues) {
    ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
    fill("bank", "ME", "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(saveAndError(), "This account is already here.");
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(find<QLineEdit>("add-issuer")->text(), "bank");
    EXPECT_EQ(services.vault->accounts().size(), 1);

    // The message stays until the next save replaces it.
    find<QLineEdit>("add-key")->setText("x");
    EXPECT_EQ(saveAndError(), "That key is not valid — check it and try again.");
}

// The setup key is the account's secret: dots on screen until the eye at the field's end shows
// it, and hidden again by the same eye; what is typed is kept either way.
TEST_F(AddKeyScreenTest, TheKeyShowsAsDotsUntilTheEyeShowsIt) {
    auto* key = find<QLineEdit>("add-key");
    ASSERT_NE(key, nullptr);
    key->setText("JBSWY3DPEHPK3PXP");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    auto* eye = key->findChild<QAction*>("add-key-reveal");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->text(), "Show");
    eye->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->text(), "Hide");
    eye->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(key->text(), "JBSWY3DPEHPK3PXP");
}
