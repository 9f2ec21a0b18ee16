/*
 * Tests for the add-key form, each built on the shared fixture's loaded services and shown home
 * widget. openForm opens an AddKeyScreen there and runs its exec() in a detached coroutine, which
 * writes the form's outcome into `result`. A test therefore knows the form has closed once result
 * holds a value. fill types into the three text fields, and saveAndError saves and reads the error
 * text the form then shows. The tests cover the order of checks, key normalisation, the code for
 * each key type, the digit and time-step choices, duplicates, and the hidden key field.
 */
#include "engine/account_code.h"
#include "screen_fixture.h"
#include "screens/add_key_screen.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>

using namespace keywell;
using namespace keywell::test;

namespace {

class AddKeyScreenTest : public ScreenFixture {
protected:
    void SetUp() override {
        loadServices();
        show();
        openForm();
    }
    void openForm() {
        // A form closed before is gone, so its fields are not found for the new one's.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        screen = new AddKeyScreen(home, services);
        // A fresh holder for each form, so an outcome from an earlier form cannot pass for this
        // one's.
        result = std::make_shared<std::optional<QStringList>>();
        // The lambda is called at once and its task is not kept. Its copies of the QPointer and
        // the shared_ptr keep what it needs alive until exec() completes.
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
        // One pass of events lets the check's outcome reach the form before errorText is read.
        QApplication::processEvents();
        // Returns empty once the form has closed and its QPointer reads null.
        return screen ? screen->errorText() : QString();
    }

    QPointer<AddKeyScreen> screen;
    std::shared_ptr<std::optional<QStringList>> result;
};

} // namespace

// Each case overwrites the fields and saves again. Every case must fail, so nothing is added and
// the form stays open.
TEST_F(AddKeyScreenTest, ChecksRunInOrder) {
    struct Case {
        QString issuer, label, key, error;
    } cases[] = {
        // The key is checked first, even when both names are empty.
        {"", "", "not a key!", "That key is not valid — check it and try again."},
        {"", "", "JBSWY3DP", "That key is not valid — check it and try again."},
        {"  ", " \t", "JBFHX9CSUMMI2IFV", "Give the account a name."},
    };
    for (const Case& c : cases) {
        fill(c.issuer, c.label, c.key);
        // The third case is the only one with a key that passes, so its whitespace-only names are
        // what trip the name check.
        EXPECT_EQ(saveAndError(), c.error) << c.key.toStdString();
    }
    EXPECT_TRUE(services.vault->accounts().isEmpty());
    EXPECT_FALSE(result->has_value());
}

TEST_F(AddKeyScreenTest, ValidKeyWithOnlyAnAccountNameIsAddedNormalisedAndCloses) {
    // Only the label has text. The key is lower case with spaces, and the expectations below show
    // it stored upper case with the spaces gone, and the label trimmed.
    fill("", "  me@example.com ", "jbsw y3dp ehpk 3pxp");
    click("add-save");
    // The form closes only once the account has been added.
    ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
    ASSERT_EQ(services.vault->accounts().size(), 1);
    const OtpAccount& added = services.vault->accounts()[0];
    EXPECT_EQ(added.issuer, "");
    EXPECT_EQ(added.label, "me@example.com");
    EXPECT_EQ(added.secret, "JBFHX9CSUMMI2IFV");
    // Type, algorithm, digits and period below are the defaults the form uses when the advanced
    // choices are left alone.
    EXPECT_EQ(added.type, "totp");
    EXPECT_EQ(added.algorithm, "SHA1");
    EXPECT_EQ(added.digits, 6);
    EXPECT_EQ(added.period, 30);
    EXPECT_FALSE(added.id.isEmpty());
}

// Each kind of typed key gives the code its service expects: RFC 4226 and RFC 6238 values,
// Steam's published ones, and 7, 10 and 5 digits with odd time steps (values from Python's hmac).
TEST_F(AddKeyScreenTest, EveryKindOfTypedKeyGivesTheRightCode) {
    const QString rfcSeed = "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQ";
    const struct {
        const char* type;
        const char* algorithm;
        int digits;
        int period;
        QString key;
        qint64 at;
        const char* code;
    } cases[] = {
        {"hotp", "SHA1", 6, 30, rfcSeed, 1'700'000'000, "755224"},
        {"totp", "SHA512", 8, 30,
         "GEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNBVGY3TQOJQGEZDGNB"
         "VGY3TQOJQGEZDGNA",
         59, "90693936"},
        {"totp", "SHA256", 7, 20, "5OM4WOOGPLQEF6UGN3CPEOOLWU", 1'700'000'000, "9993814"},
        {"totp", "SHA1", 10, 3600, rfcSeed, 1'700'000'000, "2042475782"},
        {"totp", "SHA1", 5, 30, rfcSeed, 1'700'000'000, "21300"},
        // Steam fixes its own form: whatever was chosen before, five characters every 30 s.
        {"steam", "SHA512", 8, 60, "63BEDWCQZKTQWPESARIERL5DTTQFCJTK", 1511200518, "FR8RV"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        // Each form is new after openForm, so the advanced choices are opened again every round.
        click("add-advanced");
        auto* type = find<QComboBox>("add-type");
        auto* algorithm = find<QComboBox>("add-algorithm");
        auto* digits = find<QComboBox>("add-digits");
        auto* period = find<QSpinBox>("add-period");
        const bool steam = QLatin1String(c.type) == QLatin1String("steam");
        // Algorithm, digits and period are set before the type, so the fixed-form type has to
        // override choices already made.
        algorithm->setCurrentIndex(algorithm->findData(QString::fromLatin1(c.algorithm)));
        digits->setCurrentIndex(digits->findData(c.digits));
        period->setValue(c.period);
        type->setCurrentIndex(type->findData(QString::fromLatin1(c.type)));
        // With the fixed-form type, all three choosers are disabled.
        EXPECT_EQ(algorithm->isEnabled(), !steam);
        EXPECT_EQ(digits->isEnabled(), !steam);
        EXPECT_EQ(period->isEnabled(), !steam);
        fill("Site", QString::fromLatin1(c.code), c.key); // a name of its own: no duplicates
        click("add-save");
        ASSERT_TRUE(waitFor([&] { return result->has_value(); }));
        // The account just added is the last one in the vault.
        const OtpAccount added = services.vault->accounts().last();
        EXPECT_EQ(added.type, c.type);
        EXPECT_EQ(added.counter, 0);
        EXPECT_EQ(added.digits, steam ? 5 : c.digits);
        EXPECT_EQ(added.period, steam ? 30 : c.period);
        EXPECT_EQ(added.algorithm, steam ? "SHA1" : c.algorithm);
        // The code is computed for the case's own time c.at, not for the fixture's clock.
        EXPECT_EQ(accountCode(added, c.at), QString::fromLatin1(c.code));
        // The previous form has closed; a new one takes the next case.
        openForm();
    }
}

TEST_F(AddKeyScreenTest, TheChoicesOfferFiveToTenDigitsAndAnyStepUpToAnHour) {
    auto* digits = find<QComboBox>("add-digits");
    QList<int> offered;
    for (int i = 0; i < digits->count(); ++i)
        offered << digits->itemData(i).toInt();
    EXPECT_EQ(offered, (QList<int>{5, 6, 7, 8, 9, 10}));
    // Six is the starting choice.
    EXPECT_EQ(digits->currentData().toInt(), 6);
    auto* period = find<QSpinBox>("add-period");
    EXPECT_EQ(period->value(), 30);
    EXPECT_EQ(period->minimum(), 1);
    EXPECT_EQ(period->maximum(), 3600);

    // Leaving Steam again frees the choosers and puts the digits back to the start value.
    auto* type = find<QComboBox>("add-type");
    // Picking the fixed-form type sets digits to 5; going back to totp must restore 6 and enable
    // the chooser again.
    type->setCurrentIndex(type->findData(QStringLiteral("steam")));
    EXPECT_EQ(digits->currentData().toInt(), 5);
    type->setCurrentIndex(type->findData(QStringLiteral("totp")));
    EXPECT_TRUE(digits->isEnabled());
    EXPECT_EQ(digits->currentData().toInt(), 6);
}

TEST_F(AddKeyScreenTest, DuplicateKeepsTheFormOpenWithItsValues) {
    // An existing Bank/me account. The form's names differ only in letter case and still count as
    // a duplicate.
    ASSERT_TRUE(await(services.vault->add(account("Bank", "me"))));
    fill("bank", "ME", "JBFHX9CSUMMI2IFV");
    EXPECT_EQ(saveAndError(), "This account is already here.");
    EXPECT_FALSE(result->has_value());
    // The typed values stay in place, so the user can correct them.
    EXPECT_EQ(find<QLineEdit>("add-issuer")->text(), "bank");
    EXPECT_EQ(services.vault->accounts().size(), 1);

    // The message stays until the next save replaces it.
    find<QLineEdit>("add-key")->setText("x");
    // The key check runs before the duplicate check, so this save shows the key error in place of
    // the duplicate one.
    EXPECT_EQ(saveAndError(), "That key is not valid — check it and try again.");
}

// The setup key is the account's secret: dots on screen until the eye at the field's end shows
// it, and hidden again by the same eye; what is typed is kept either way.
TEST_F(AddKeyScreenTest, TheKeyShowsAsDotsUntilTheEyeShowsIt) {
    auto* key = find<QLineEdit>("add-key");
    ASSERT_NE(key, nullptr);
    key->setText("JBFHX9CSUMMI2IFV");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // The eye is a QAction on the line edit, found by its object name.
    auto* eye = key->findChild<QAction*>("add-key-reveal");
    ASSERT_NE(eye, nullptr);
    EXPECT_EQ(eye->text(), "Show");
    eye->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(eye->text(), "Hide");
    eye->trigger();
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    // Switching the echo mode leaves the typed text as it was.
    EXPECT_EQ(key->text(), "JBFHX9CSUMMI2IFV");
}
