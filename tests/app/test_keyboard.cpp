// The app driven from the keyboard alone: real key events through the window, as the platform
// delivers them (shortcuts first, then the focused control).
#include "app_fixture.h"
#include "family/core/help.h"
#include "home_shell.h"
#include "screens/codes_list_model.h"
#include "screens/codes_list_view.h"
#include "screens/codes_timing.h"
#include "screens/password_dialog.h"
#include "screens/pin_pad.h"
#include "ui/message_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>

using namespace keywell;
using namespace keywell::test;

namespace {

class KeyboardTest : public AppFixture {
protected:
    // Starts the app and waits until its window is active, so key events sent to the window reach
    // its shortcuts and focused control.
    AuthApp* startActive() {
        start();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        QApplication::processEvents();
        return root;
    }
    // Sends the key through the window handle, as the platform would, rather than to a widget. It
    // then runs pending events so focus and text changes are visible to the next check.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::keyClick(window->windowHandle(), key, modifiers);
        QApplication::processEvents();
    }
    void type(const QString& text) {
        for (const QChar c : text)
            QTest::keyClick(window->windowHandle(), c.toLatin1());
        QApplication::processEvents();
    }
    // Each digit maps to Key_0 plus its value, for example '7' to Key_7; with numberBlock the
    // keypad modifier marks it as coming from the number block. Only the digits 0 to 9 may be
    // passed.
    void typeDigits(const QString& digits, bool numberBlock) {
        for (const QChar digit : digits)
            key(Qt::Key(Qt::Key_0 + digit.digitValue()),
                numberBlock ? Qt::KeypadModifier : Qt::NoModifier);
    }
    QWidget* focused() const { return QApplication::focusWidget(); }
    QString focusedName() const { return focused() ? focused()->objectName() : QString(); }
    // With no name the search starts at the window. With a name it starts at that widget and gives
    // nullptr while the widget does not exist, which the waitFor checks below rely on.
    PinPad* pad(const QString& within = QString()) const {
        QWidget* scope = within.isEmpty() ? window.data() : find(within);
        return scope ? scope->findChild<PinPad*>("pin-pad") : nullptr;
    }
    // Waits up to ten seconds for steps that finish only after the lock or vault work completes.
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }
    // Text of the message bar currently shown under root, or empty when there is no bar or no
    // label.
    QString message() const {
        ui::MessageBar* bar = ui::MessageBar::current(root);
        auto* label = bar ? bar->findChild<QLabel*>("message-text") : nullptr;
        return label ? label->text() : QString();
    }
    // The AppLock lives only inside this call; a PIN stored before start() makes the app open on
    // its lock screen.
    void storePin(const QString& pin) {
        AppLock lock;
        await(lock.setPin(pin));
    }
    // qobject_cast gives nullptr while the home is something other than the shell, such as the
    // lock screen.
    HomeShell* shell() const { return qobject_cast<HomeShell*>(root->home()); }
};

TEST_F(KeyboardTest, FirstPinIsChosenFromEitherDigitRow) {
    for (const bool numberBlock : {false, true}) {
        SCOPED_TRACE(numberBlock ? "number block" : "main row");
        // Clearing the fixture's stored values makes each pass start without a PIN, on the set-up
        // page.
        box->values.clear();
        startActive();
        ASSERT_EQ(homeName(), "pin-setup");
        EXPECT_EQ(focused(), pad());
        typeDigits("135790", numberBlock);
        // After the first six digits the pad is emptied for the repeat; entering the same digits a
        // second time opens the shell.
        EXPECT_EQ(pad()->value(), "");
        typeDigits("135790", numberBlock);
        ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
        EXPECT_TRUE(await(root->services().lock->tryPin("135790")) == PinResult::ok);
    }
}

TEST_F(KeyboardTest, TabCrossesTheKeypadRowByRow) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "lock screen" : "PIN set-up");
        // Each pass starts from cleared values; only the lock-screen pass stores a PIN first.
        box->values.clear();
        if (locked)
            storePin("246810");
        startActive();
        ASSERT_EQ(homeName(), locked ? "lock-screen" : "pin-setup");
        ASSERT_EQ(focused(), pad());
        QStringList order;
        // Ten Tabs from the pad visit the ten digit keys, 1 to 9 then 0, with no other control in
        // between.
        for (int i = 0; i < 10; ++i) {
            key(Qt::Key_Tab);
            order << focusedName();
        }
        EXPECT_EQ(order.join(' '), "pin-1 pin-2 pin-3 pin-4 pin-5 pin-6 pin-7 pin-8 pin-9 pin-0");
        // Shift+Tab walks back the same way, and Space presses the key it is on.
        key(Qt::Key_Backtab, Qt::ShiftModifier);
        EXPECT_EQ(focusedName(), "pin-9");
        key(Qt::Key_Space);
        EXPECT_EQ(pad()->value(), "9");
    }
}

TEST_F(KeyboardTest, LockScreenTakesDigitsBackspaceAndEscapeAsItsKeys) {
    storePin("246810");
    startActive();
    ASSERT_EQ(homeName(), "lock-screen");
    ASSERT_EQ(focused(), pad());

    struct Step {
        const char* what;
        Qt::Key key;
        QString value;
    };
    // Each step presses one key and gives the pad value expected afterwards; the letter, and
    // Backspace on an empty pad, leave the value unchanged.
    const Step steps[] = {
        {"digit", Qt::Key_2, "2"},
        {"digit", Qt::Key_4, "24"},
        {"letter ignored", Qt::Key_A, "24"},
        {"backspace", Qt::Key_Backspace, "2"},
        {"digit", Qt::Key_9, "29"},
        {"escape clears", Qt::Key_Escape, ""},
        {"backspace on empty", Qt::Key_Backspace, ""},
    };
    for (const Step& step : steps) {
        key(step.key);
        EXPECT_EQ(pad()->value(), step.value) << step.what;
    }

    // Five wrong PINs start a back-off: the keypad refuses typed digits as it refuses clicks.
    for (int i = 0; i < 5; ++i) {
        typeDigits("111111", false);
        // Each wrong entry must empty the pad before the next six digits are typed, so every try
        // starts on an empty pad.
        ASSERT_TRUE(waitFor([&] { return pad()->value().isEmpty(); }));
    }
    ASSERT_GT(root->services().lock->secondsBlocked(), 0);
    typeDigits("24", false);
    EXPECT_EQ(pad()->value(), "");

    // When it ends the keypad has the keyboard again without a click.
    clock.advanceSeconds(31);
    // The fixture clock was moved 31 seconds forward; the test waits for the pad to be enabled
    // again rather than assuming when that happens.
    ASSERT_TRUE(waitFor([&] { return pad()->isEnabled(); }));
    EXPECT_EQ(focused(), pad());
    typeDigits("246810", true);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
}

TEST_F(KeyboardTest, PinChangeByKeyboardThroughTheIdentityCheck) {
    storePin("246810");
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));

    // Ctrl+3 opens settings, and one Tab from there is expected to land on the change-PIN row.
    key(Qt::Key_3, Qt::ControlModifier);
    ASSERT_EQ(shell()->currentTab(), HomeShell::SettingsTab);
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "settings-change-pin");
    key(Qt::Key_Space);
    // Space on the row opens the identity dialog with its pad focused; the current PIN then opens
    // the change page.
    ASSERT_TRUE(waitFor([&] { return pad("identity-dialog") != nullptr; }));
    EXPECT_EQ(focused(), pad("identity-dialog"));
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return pad("change-pin") != nullptr; }));
    // The page can exist before its pad has focus, so both are waited for.
    ASSERT_TRUE(waitFor([&] { return pad("change-pin") && focused() == pad("change-pin"); }));

    // Escape with digits typed clears them; with none it leaves the page unchanged.
    typeDigits("12", false);
    key(Qt::Key_Escape);
    EXPECT_EQ(pad("change-pin")->value(), "");
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return find("change-pin") == nullptr; }));

    key(Qt::Key_Space); // the row still has the keyboard
    ASSERT_TRUE(waitFor([&] { return pad("identity-dialog") != nullptr; }));
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return pad("change-pin") && focused() == pad("change-pin"); }));
    // The new PIN is typed twice, first from the number block and then from the main row; the page
    // closing and the PIN check below show both rows count alike.
    typeDigits("975310", true);
    typeDigits("975310", false);
    ASSERT_TRUE(waitFor([&] { return find("change-pin") == nullptr; }));
    EXPECT_EQ(await(root->services().lock->tryPin("975310")), PinResult::ok);
}

// Down to 640 x 480, and 624 x 312 (a scale of 2 on a 1280 x 720 screen), the PIN check and the
// change page show every key of their keypads whole: no key is cut by the dialog, page or
// window around it.
TEST_F(KeyboardTest, PinChangeKeypadsFitSmallWindows) {
    // For each digit key and the delete key, maps the key's rectangle into every ancestor up to
    // the window. A key partly outside any of them fails with both names.
    const auto expectWhole = [&](PinPad* keypad) {
        ASSERT_NE(keypad, nullptr);
        QApplication::processEvents();
        for (QWidget* key :
             keypad->findChildren<QWidget*>(QRegularExpression("^pin-([0-9]|del)$"))) {
            for (QWidget* around = key->parentWidget(); around != nullptr;
                 around = around->parentWidget()) {
                const QRect place(key->mapTo(around, QPoint(0, 0)), key->size());
                EXPECT_TRUE(around->rect().contains(place))
                    << key->objectName().toStdString() << " cut by "
                    << around->objectName().toStdString();
            }
        }
    };
    storePin("246810");
    for (const QSize size : {QSize(640, 480), QSize(624, 312)}) {
        SCOPED_TRACE(size.height());
        // Each size starts the app again and resizes both the window and root before the lock
        // screen's pad is checked.
        startActive();
        window->resize(size);
        root->resize(size);
        QApplication::processEvents();
        expectWhole(pad());
        typeDigits("246810", false);
        ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
        key(Qt::Key_3, Qt::ControlModifier);
        key(Qt::Key_Tab);
        ASSERT_EQ(focusedName(), "settings-change-pin");
        key(Qt::Key_Space);
        ASSERT_TRUE(waitFor([&] { return pad("identity-dialog") != nullptr; }));
        expectWhole(pad("identity-dialog"));
        typeDigits("246810", false);
        ASSERT_TRUE(waitFor([&] { return pad("change-pin") && focused() == pad("change-pin"); }));
        expectWhole(pad("change-pin"));
    }
}

TEST_F(KeyboardTest, AddAccountFormFromTheKeyboard) {
    storePin("246810");
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));

    // Escape leaves each layer without adding anything.
    key(Qt::Key_N, Qt::ControlModifier);
    // Ctrl+N opens the add menu focused on add-scan; Down moves to sheet-key and Return opens the
    // form on the issuer field.
    ASSERT_TRUE(waitFor([&] { return focusedName() == "add-scan"; }));
    key(Qt::Key_Down);
    EXPECT_EQ(focusedName(), "sheet-key");
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "add-issuer"; }));
    key(Qt::Key_Escape);
    ASSERT_TRUE(waitFor([&] { return find("add-key-screen") == nullptr; }));

    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "add-scan"; }));
    key(Qt::Key_Down);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "add-issuer"; }));
    // Enter with a bad key shows the form's error and keeps it; Tab follows the fields down.
    type("Mail");
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "add-label");
    type("me");
    key(Qt::Key_Tab);
    EXPECT_EQ(focusedName(), "add-key");
    type("not a key");
    key(Qt::Key_Return);
    EXPECT_NE(find<QLabel>("add-error"), nullptr);
    EXPECT_TRUE(find<QLabel>("add-error")->isVisible());
    // The bad key is cleared before typing a valid one in lower case with spaces, which the form
    // accepts; keypad Enter submits as Return does.
    find<QLineEdit>("add-key")->clear();
    type("jbsw y3dp ehpk 3pxp");
    key(Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_TRUE(waitFor([&] { return find("add-key-screen") == nullptr; }));
    ASSERT_EQ(root->services().vault->accounts().size(), 1);
    EXPECT_EQ(root->services().vault->accounts()[0].issuer, "Mail");
}

TEST_F(KeyboardTest, FindAndCopyAmongTwoHundredWithoutTheMouse) {
    storePin("246810");
    {
        // Accounts are written by a separate vault before start, so the app loads all 200 on its
        // own.
        Vault vault;
        await(vault.load());
        QList<OtpAccount> accounts;
        for (int i = 0; i < 200; ++i)
            accounts.append(testAccount(QString::number(i), QStringLiteral("Service %1").arg(i)));
        await(vault.addAll(accounts));
    }
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    auto* search = find<QLineEdit>("codes-search");
    ASSERT_NE(search, nullptr);

    // A letter typed on the list goes to the search; the search leaves one account.
    type("service 137");
    // Letters typed while the list has focus move focus to the search and are kept in it.
    EXPECT_EQ(focused(), search);
    EXPECT_EQ(search->text(), "service 137");
    QGuiApplication::clipboard()->clear();
    key(Qt::Key_Return);
    const QString copied = QGuiApplication::clipboard()->text();
    // With one match Return copies its code. The clipboard is cleared first, so the six characters
    // read back come from this copy.
    EXPECT_EQ(copied.size(), 6);
    EXPECT_TRUE(message().startsWith("Code copied"));

    // Escape clears it; Down moves into the list, on the first match.
    key(Qt::Key_Escape);
    EXPECT_EQ(search->text(), "");
    type("service 19");
    key(Qt::Key_Return); // 11 matches: nothing is copied
    // 'service 19' matches 19 and 190 to 199, eleven accounts, so the clipboard still holds the
    // earlier code.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), copied);
    key(Qt::Key_Down);
    auto* list = find<CodesListView>("codes-list");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(focused(), list);
    // The first match is account 19, whose row name is acct-19.
    EXPECT_EQ(list->currentIndex().data(CodesListModel::NameRole).toString(), "acct-19");

    // A letter typed on the list goes back to the search.
    type("1");
    EXPECT_EQ(focused(), search);
    // The typed digit is appended to the text already in the search.
    EXPECT_EQ(search->text(), "service 191");

    // Ctrl+F comes back to the search from anywhere in the window.
    key(Qt::Key_F, Qt::ControlModifier);
    EXPECT_EQ(focused(), search);
}

TEST_F(KeyboardTest, TypingOpensTheSearchAlsoWithFewAccounts) {
    storePin("246810");
    {
        Vault vault;
        await(vault.load());
        await(vault.add(testAccount("a", "Bank")));
        await(vault.add(testAccount("b", "Mail")));
    }
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    auto* search = find<QLineEdit>("codes-search");
    // With two accounts the search starts hidden; the first letter shows it and filters to the one
    // issuer containing m, Mail.
    EXPECT_FALSE(search->isVisible());
    type("m");
    EXPECT_TRUE(search->isVisible());
    EXPECT_EQ(focused(), search);
    auto* list = find<CodesListView>("codes-list");
    EXPECT_EQ(list->model()->rowCount(), 1);
    key(Qt::Key_Escape);
    // One Escape clears the search text, as the previous test shows; the second hides the search
    // again.
    key(Qt::Key_Escape);
    EXPECT_FALSE(search->isVisible());
    EXPECT_EQ(list->model()->rowCount(), 2);
}

TEST_F(KeyboardTest, ApplicationShortcuts) {
    struct Case {
        const char* name;
        Qt::Key key;
        std::function<bool()> done;
    };
    const Case cases[] = {
        {"Ctrl+2 approvals", Qt::Key_2,
         [this] {
             return shell()->currentTab() == HomeShell::ApproveTab;
         }},
        {"Ctrl+3 settings", Qt::Key_3,
         [this] {
             return shell()->currentTab() == HomeShell::SettingsTab;
         }},
        {"Ctrl+comma settings", Qt::Key_Comma,
         [this] {
             return shell()->currentTab() == HomeShell::SettingsTab;
         }},
        {"Ctrl+N add menu", Qt::Key_N,
         [this] {
             return find("add-menu") != nullptr;
         }},
        {"Ctrl+L lock", Qt::Key_L,
         [this] {
             return homeName() == "lock-screen";
         }},
    };
    storePin("246810");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case runs on a freshly started and unlocked app, so one shortcut's effect, such as
        // Ctrl+L locking, cannot carry into the next case.
        startActive();
        typeDigits("246810", false);
        ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
        key(c.key, Qt::ControlModifier);
        EXPECT_TRUE(waitFor([&] { return c.done(); }));
    }

    // Ctrl+1 comes back to the codes; tabs do not change under an open sheet.
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    key(Qt::Key_3, Qt::ControlModifier);
    key(Qt::Key_1, Qt::ControlModifier);
    EXPECT_EQ(shell()->currentTab(), HomeShell::CodesTab);
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return find("add-menu") != nullptr; }));
    key(Qt::Key_2, Qt::ControlModifier);
    EXPECT_EQ(shell()->currentTab(), HomeShell::CodesTab);

    // The spy counts quitRequested emissions; one Ctrl+Q must give exactly one.
    QSignalSpy quit(root, &AuthApp::quitRequested);
    key(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(quit.count(), 1);
}

TEST_F(KeyboardTest, CtrlVOnTheScanScreenTakesACopiedLink) {
    storePin("246810");
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    key(Qt::Key_N, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "add-scan"; }));
    // Return on add-scan opens the scan screen with its paste control focused.
    key(Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return focusedName() == "scan-paste"; }));
    // The copied link has spaces and a newline around it; the account still being added shows the
    // paste takes the link despite them, with the issuer from its parameters.
    QGuiApplication::clipboard()->setText(
        "  otpauth://totp/Shop:me?secret=JBFHX9CSUMMI2IFV&issuer=Shop \n");
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_TRUE(waitFor([&] { return root->services().vault->accounts().size() == 1; }));
    EXPECT_EQ(root->services().vault->accounts()[0].issuer, "Shop");
    // Adding the account closes the scan screen.
    EXPECT_TRUE(waitFor([&] { return find("scan-screen") == nullptr; }));
}

TEST_F(KeyboardTest, EnterInAFieldThatLeadsOnMovesToTheNextField) {
    storePin("246810");
    startActive();
    typeDigits("246810", false);
    ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    // No service: the help page shows the help saved on this device.
    setOlvaHelpBaseUrl(QStringLiteral("http://127.0.0.1:9"));
    // Focus starts on the add button so the first form can be checked to hand the keyboard back to
    // it on close.
    find("fab-add")->setFocus();

    struct Case {
        const char* form;
        std::function<void()> open;
        QStringList fields; // in Tab order; Enter in each but the last moves on
        const char* closed; // gone after Escape
        const char* back;   // where the keyboard goes back to
    };
    const Case cases[] = {
        {"backup password",
         [this] { askPassword(root, true); },
         {"password-1", "password-2"},
         "password-dialog",
         "fab-add"},
        {"support request",
         [this] {
             // Opening help is expected to focus its ask control, which the support form hands the
             // keyboard back to when it closes.
             find<QAbstractButton>("olva-help-button")->click();
             ASSERT_TRUE(waitFor([&] { return find("olva-help") != nullptr; }));
             EXPECT_EQ(focusedName(), "olva-help-ask");
             find<QAbstractButton>("olva-help-contact")->click();
         },
         {"help-ticket-name", "help-ticket-contact", "help-ticket-message"},
         "help-ticket-name",
         "olva-help-ask"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        c.open();
        ASSERT_TRUE(waitFor([&] { return focusedName() == c.fields.first(); }));
        for (qsizetype i = 1; i < c.fields.size(); ++i) {
            type("abcdefgh");
            // Fields are left with Return and keypad Enter in turn, Return after the first and
            // keypad Enter after the second, so both keys are checked to move on rather than
            // submit.
            key(i % 2 ? Qt::Key_Return : Qt::Key_Enter,
                i % 2 ? Qt::NoModifier : Qt::KeypadModifier);
            EXPECT_EQ(focusedName(), c.fields[i]);
        }
        // Nothing was sent or closed half-written; Escape leaves.
        EXPECT_NE(find(c.closed), nullptr);
        key(Qt::Key_Escape);
        EXPECT_TRUE(waitFor([&] { return find(c.closed) == nullptr; }));
        EXPECT_EQ(focusedName(), c.back);
    }
    // Closing the support form leaves the help page open; one more Escape closes it before the
    // base URL is cleared.
    EXPECT_NE(find("olva-help"), nullptr);
    key(Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return find("olva-help") == nullptr; }));
    setOlvaHelpBaseUrl(QString());
}

} // namespace
