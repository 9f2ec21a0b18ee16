// Every control that can be focused or pressed, on every screen, has a name a screen reader can
// say, in the app language. The walk goes through QAccessible, as an assistive tool would.
#include "app_fixture.h"
#include "family/core/help.h"
#include "home_shell.h"
#include "i18n/i18n.h"
#include "screens/codes_list_view.h"
#include "screens/password_dialog.h"

#include <QAccessible>
#include <QApplication>
#include <QContextMenuEvent>
#include <QPushButton>
#include <QTest>

using namespace keywell;
using namespace keywell::test;

namespace {

// Roles that count as controls whatever their focus policy; any other widget is checked only if it
// takes Tab focus.
bool isControlRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::PageTab:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

// The shown, enabled controls under `iface` that a screen reader would announce without a name.
void collectUnnamed(QAccessibleInterface* iface, QStringList& found, int depth = 0) {
    // A null child ends that branch; the depth cap of 64 stops the recursion on a very deep or
    // looping accessible tree.
    if (iface == nullptr || depth > 64)
        return;
    // A null cast means the node is not a widget, such as a row of a list view. A hidden widget
    // ends the walk of its whole subtree, since none of its children can be seen.
    auto* widget = qobject_cast<QWidget*>(iface->object());
    if (widget != nullptr && !widget->isVisible())
        return;
    // Items of a list (the codes) are not widgets: each must still read as something.
    if (widget == nullptr && !iface->state().invisible &&
        (iface->role() == QAccessible::ListItem || iface->role() == QAccessible::Cell) &&
        iface->text(QAccessible::Name).trimmed().isEmpty())
        found.append(QStringLiteral("list item (role %1)").arg(int(iface->role())));
    // Disabled widgets are not reported, but the loop below still walks their children.
    if (widget != nullptr && widget->isEnabled() && !iface->state().invisible) {
        // Tab focus is tested as a bit, so StrongFocus and WheelFocus also count. For example, a
        // custom widget with StrongFocus and a plain role is checked, while a label with NoFocus
        // is not.
        const bool interactive =
            isControlRole(iface->role()) || (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus;
        if (interactive && iface->text(QAccessible::Name).trimmed().isEmpty())
            found.append(QStringLiteral("%1 \"%2\" (role %3)")
                             .arg(QString::fromLatin1(widget->metaObject()->className()),
                                  widget->objectName())
                             .arg(int(iface->role())));
    }
    // Children are walked whatever this node's result, so one unnamed parent does not hide unnamed
    // controls inside it.
    for (int i = 0; i < iface->childCount(); ++i)
        collectUnnamed(iface->child(i), found, depth + 1);
}

QStringList unnamedControls(QWidget* top) {
    QStringList found;
    collectUnnamed(QAccessible::queryAccessibleInterface(top), found);
    return found;
}

// Returns an empty string when the widget has no accessible interface, so a comparison with a
// translation then fails.
QString nameOf(QWidget* widget) {
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->text(QAccessible::Name) : QString();
}

class AccessibilityTest : public AppFixture {
protected:
    // Puts the language back to English so a Hindi pass does not leak into the next test.
    void TearDown() override { await(setLang("en")); }
    bool waitFor(const std::function<bool()>& condition) {
        return QTest::qWaitFor(condition, 10000);
    }
    void expectAllNamed(const char* screen) {
        // Lets pending shows and layouts finish, so visibility is current before the walk.
        QApplication::processEvents();
        const QStringList unnamed = unnamedControls(window);
        EXPECT_TRUE(unnamed.isEmpty()) << screen << ": " << unnamed.join("; ").toStdString();
    }
    void unlock() {
        // Must match the PIN set when the lock screen was prepared.
        ASSERT_EQ(await(root->services().lock->tryPin("246810")), PinResult::ok);
        ASSERT_TRUE(waitFor([&] { return homeName() == "home-shell"; }));
    }
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        QApplication::processEvents();
    }
    void closeLayers() {
        // Presses Escape on the focused widget up to three times, which closes up to three stacked
        // layers such as a menu, a dialog and a page; with nothing focused, that press is skipped.
        for (int i = 0; i < 3; ++i) {
            if (QWidget* focused = QApplication::focusWidget())
                QTest::keyClick(focused, Qt::Key_Escape);
            QApplication::processEvents();
        }
    }
    HomeShell* shell() const { return qobject_cast<HomeShell*>(root->home()); }
};

// Checks the checker: an icon-only button with no text is reported by its object name, and once it
// has an accessible name (taken from its tooltip) it no longer is.
TEST_F(AccessibilityTest, TheCheckFindsAnIconButtonWithoutAName) {
    start();
    auto* bare = new QPushButton(root);
    bare->setObjectName("bare");
    bare->setIcon(QIcon(QPixmap(16, 16)));
    bare->show();
    EXPECT_TRUE(unnamedControls(window).join(";").contains("\"bare\""));
    bare->setToolTip("Bare");
    bare->setAccessibleName(bare->toolTip());
    EXPECT_FALSE(unnamedControls(window).join(";").contains("\"bare\""));
}

TEST_F(AccessibilityTest, EveryScreenNamesEveryControl) {
    // The whole walk runs in two languages, so every name must come through translation. Clearing
    // the stored values makes start() show PIN setup again on each pass.
    for (const char* lang : {"en", "hi"}) {
        SCOPED_TRACE(lang);
        await(setLang(QString::fromLatin1(lang)));
        box->values.clear();
        start();
        expectAllNamed("pin setup");

        await(root->services().lock->setPin("246810"));
        // Restarting after the PIN is stored shows the lock screen instead of the shell.
        start();
        ASSERT_EQ(homeName(), "lock-screen");
        expectAllNamed("lock screen");
        EXPECT_EQ(nameOf(find("pin-del")), t("Delete"));

        unlock();
        QList<OtpAccount> accounts;
        for (int i = 0; i < 6; ++i)
            accounts.append(testAccount(QString::number(i), QStringLiteral("Service %1").arg(i)));
        // The last account is made HOTP, so the list holds rows of both types.
        accounts[5].type = "hotp";
        await(root->services().vault->addAll(accounts));
        QApplication::processEvents();
        expectAllNamed("codes");
        auto* list = find<CodesListView>("codes-list");
        ASSERT_NE(list, nullptr);
        // The Menu key opens the context menu for the current index, so row 1 is made current
        // first.
        list->setCurrentIndex(list->model()->index(1, 0));
        QTest::keyClick(list, Qt::Key_Menu);
        ASSERT_TRUE(waitFor([&] { return find("menu-rename") != nullptr; }));
        expectAllNamed("row menu");
        click("menu-rename");
        ASSERT_TRUE(waitFor([&] { return find("rename-issuer") != nullptr; }));
        expectAllNamed("rename dialog");
        closeLayers();

        click("fab-add");
        ASSERT_TRUE(waitFor([&] { return find("add-menu") != nullptr; }));
        expectAllNamed("add menu");
        click("sheet-key");
        ASSERT_TRUE(waitFor([&] { return find("add-key-screen") != nullptr; }));
        // Clicked directly rather than by mouse, so the advanced fields are part of the checked
        // form.
        find<QAbstractButton>("add-advanced")->click();
        expectAllNamed("setup key form");
        EXPECT_EQ(nameOf(find("page-back")), t("Back"));
        closeLayers();
        ASSERT_TRUE(waitFor([&] { return find("add-key-screen") == nullptr; }));

        click("fab-add");
        ASSERT_TRUE(waitFor([&] { return find("add-scan") != nullptr; }));
        click("add-scan");
        ASSERT_TRUE(waitFor([&] { return find("scan-screen") != nullptr; }));
        expectAllNamed("scan screen");
        closeLayers();
        ASSERT_TRUE(waitFor([&] { return find("scan-screen") == nullptr; }));

        // Tabs are switched through the shell's API; this walk does not test the tab buttons'
        // clicks.
        shell()->selectTab(HomeShell::ApproveTab);
        expectAllNamed("approvals");

        shell()->selectTab(HomeShell::SettingsTab);
        expectAllNamed("settings");
        click("settings-shortcuts");
        ASSERT_TRUE(waitFor([&] { return find("shortcuts-dialog") != nullptr; }));
        expectAllNamed("shortcuts");
        closeLayers();
        click("settings-change-pin");
        ASSERT_TRUE(waitFor([&] { return find("identity-dialog") != nullptr; }));
        expectAllNamed("identity check");
        closeLayers();
        ASSERT_TRUE(waitFor([&] { return find("identity-dialog") == nullptr; }));
        // The password dialog has no button on these screens, so it is opened directly.
        askPassword(root, true);
        ASSERT_TRUE(waitFor([&] { return find("password-dialog") != nullptr; }));
        expectAllNamed("password dialog");
        closeLayers();

        // The help page of the title bar and its support form (no service: the saved help).
        setOlvaHelpBaseUrl(QStringLiteral("http://127.0.0.1:9"));
        click("olva-help-button");
        ASSERT_TRUE(waitFor([&] { return find("olva-help") != nullptr; }));
        expectAllNamed("help page");
        click("olva-help-contact");
        ASSERT_TRUE(waitFor([&] { return find("help-ticket-message") != nullptr; }));
        expectAllNamed("support form");
        closeLayers();
        // Clears the help address again so later passes and tests do not use the local one.
        setOlvaHelpBaseUrl(QString());
        ASSERT_TRUE(waitFor([&] { return find("olva-help") == nullptr; }));

        // The apps page of the title bar.
        click("olva-apps");
        ASSERT_TRUE(waitFor([&] { return find("olva-apps-page") != nullptr; }));
        expectAllNamed("apps page");
        closeLayers();
    }
}

} // namespace
