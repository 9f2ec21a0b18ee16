/*
 * Checks the HUD theme builder in three ways. It compares exact palette and colour values for the
 * dark and light variants. It checks that, under the dark style sheet, a focused button keeps the
 * same contents rectangle as an unfocused one for every button variant. Inside the app fixture, it
 * checks that a non-native file dialog and a combo box's pop-up list still get the dark palette.
 * The first two kinds of test call buildHudTheme directly; the last runs only after start().
 */
#include "app_fixture.h"
#include "theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <gtest/gtest.h>

using namespace keywell;

TEST(Theme, DarkVariantUsesTheHudColours) {
    const HudTheme dark = buildHudTheme(Brightness::Dark);
    // Pairs of palette role and expected ARGB value, so the loop below can check each dark role in
    // turn and stream the role number when one differs.
    const struct {
        QPalette::ColorRole role;
        QRgb color;
    } roles[] = {
        {QPalette::Window, 0xFF070A12},
        {QPalette::WindowText, 0xFFE7ECFA},
        {QPalette::Base, 0xFF111A2E},
        {QPalette::Highlight, 0xFF38BDF8},
        {QPalette::HighlightedText, 0xFF04070D},
        {QPalette::PlaceholderText, 0xFF93A0BE},
        {QPalette::Button, 0xFF0E1424},
    };
    for (const auto& r : roles)
        EXPECT_EQ(dark.palette.color(r.role).rgba(), r.color) << int(r.role);
    // 0x38, 0xBD and 0xF8 are 56, 189 and 248 in decimal, so the style sheet must write out the
    // Highlight colour as an rgba() with full alpha.
    EXPECT_TRUE(dark.styleSheet.contains("rgba(56,189,248,255)")); // the accent
    EXPECT_FALSE(dark.styleSheet.contains('@'));                   // every colour name was replaced
}

TEST(Theme, LightVariantDarkensTheAccentAndUsesWhiteSurfaces) {
    const HudTheme light = buildHudTheme(Brightness::Light);
    EXPECT_EQ(light.palette.color(QPalette::Window).rgba(), 0xFFF3F5FBu);
    EXPECT_EQ(light.palette.color(QPalette::WindowText).rgba(), 0xFF0B1020u);
    EXPECT_EQ(light.colors.surface.rgba(), 0xFFFFFFFFu);
    EXPECT_EQ(light.colors.onAccent.rgba(), 0xFFFFFFFFu);
    // 45% of the way toward black.
    EXPECT_NEAR(light.colors.accent.red(), 0x38 * 0.55, 1);
    // 0xF8 is 248, and 248 × 0.55 = 136.4, so blue must land within 1 of that; the red check above
    // works the same way with 56 × 0.55 = 30.8.
    EXPECT_NEAR(light.colors.accent.blue(), 0xF8 * 0.55, 1);
}

namespace {

// Gives the button's own style option, focused or not.
class ProbeButton final : public QPushButton {
public:
    using QPushButton::QPushButton;
    // Fills the option from the button's own state first and only then forces State_HasFocus, so
    // the two options differ in the focus flag alone.
    QStyleOptionButton option(bool focused) const {
        QStyleOptionButton option;
        initStyleOption(&option);
        option.state.setFlag(QStyle::State_HasFocus, focused);
        return option;
    }
};

} // namespace

TEST(Theme, AFocusRingLeavesTheButtonsTextItsBox) {
    // The ring's border is wider than the plain one: taken from the text's room, it cut off the
    // marks above Devanagari letters ("जोड़ें" showed as "जाड़").
    QWidget host;
    // The sheet goes on the parent, so each child button takes its rules through the host rather
    // than through a sheet of its own.
    host.setStyleSheet(buildHudTheme(Brightness::Dark).styleSheet);
    QList<ProbeButton*> buttons;
    for (const char* variant :
         {"", "filled", "danger", "fab", "text", "sheet-entry", "sheet-danger"}) {
        auto* button = new ProbeButton(QString::fromUtf8("जोड़ें"), &host);
        // The empty entry stands for the plain button, which gets no "variant" property at all.
        if (*variant != 0)
            button->setProperty("variant", QString::fromLatin1(variant));
        buttons << button;
    }
    // Showing the host has Qt polish the buttons, so style() and initStyleOption reflect the style
    // sheet's rules for each variant.
    host.show();
    for (ProbeButton* button : buttons) {
        const QStyleOptionButton plain = button->option(false);
        const QStyleOptionButton focused = button->option(true);
        QStyle* style = button->style();
        // Equal SE_PushButtonContents rectangles mean the wider focus border did not eat into the
        // text's room; a failure names the variant.
        EXPECT_EQ(style->subElementRect(QStyle::SE_PushButtonContents, &focused, button),
                  style->subElementRect(QStyle::SE_PushButtonContents, &plain, button))
            << button->property("variant").toString().toStdString();
    }
}

class ThemeInAppTest : public test::AppFixture {};

TEST_F(ThemeInAppTest, WindowsOfTheirOwnAreDarkToo) {
    // File dialogs and the choosers' pop-up lists are windows of their own, outside the root.
    start();
    // The same dark Window and Base values the first test checks, expected here on windows that
    // are not children of the root.
    const QRgb page = 0xFF070A12;
    const QRgb fill = 0xFF111A2E;
    QFileDialog dialog(window, "Restore from a backup");
    // Forces the Qt-drawn dialog, whose palette comes from the application rather than from the
    // platform's own file chooser.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.palette().color(QPalette::Window).rgba(), page);
    EXPECT_EQ(dialog.palette().color(QPalette::Base).rgba(), fill);

    auto* chooser = new QComboBox(root);
    chooser->addItems({"English", "Hindi"});
    chooser->show();
    chooser->showPopup();
    // The view's window() is the pop-up's own top-level container; the assertion below proves it
    // really is separate from the root's window.
    QWidget* popup = chooser->view()->window();
    ASSERT_NE(popup, root->window());
    EXPECT_EQ(popup->palette().color(QPalette::Window).rgba(), page);
    chooser->hidePopup();
}
