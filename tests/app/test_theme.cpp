#include "app_fixture.h"
#include "theme.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QFileDialog>
#include <gtest/gtest.h>

using namespace keywell;

TEST(Theme, DarkVariantUsesTheHudColours) {
    const HudTheme dark = buildHudTheme(Brightness::Dark);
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
    EXPECT_NEAR(light.colors.accent.blue(), 0xF8 * 0.55, 1);
}

class ThemeInAppTest : public test::AppFixture {};

TEST_F(ThemeInAppTest, WindowsOfTheirOwnAreDarkToo) {
    // File dialogs and the choosers' pop-up lists are windows of their own, outside the root.
    start();
    const QRgb page = 0xFF070A12;
    const QRgb fill = 0xFF111A2E;
    QFileDialog dialog(window, "Restore from a backup");
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    EXPECT_EQ(dialog.palette().color(QPalette::Window).rgba(), page);
    EXPECT_EQ(dialog.palette().color(QPalette::Base).rgba(), fill);

    auto* chooser = new QComboBox(root);
    chooser->addItems({"English", "Hindi"});
    chooser->show();
    chooser->showPopup();
    QWidget* popup = chooser->view()->window();
    ASSERT_NE(popup, root->window());
    EXPECT_EQ(popup->palette().color(QPalette::Window).rgba(), page);
    chooser->hidePopup();
}
