/*
 * Checks that the apps button's badge and tooltip follow the shared olvaUpdateCount value. It also
 * checks that OlvaAppsPage groups the registry's apps under section headers and leaves out the
 * authenticator card.
 */
#include "link/olva_apps_button.h"
#include "link/olva_apps_page.h"
#include "link/olva_registry.h"
#include "support/memory_preferences.h"

#include <QLabel>
#include <QRegularExpression>
#include <QToolButton>
#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(OlvaAppsButton, BadgeAndTooltipFollowTheUpdateCount) {
    OlvaAppsButton button;
    const auto* badge = button.findChild<QLabel*>("olva-apps-badge");
    const auto* icon = button.findChild<QToolButton*>("olva-apps");
    olvaUpdateCount().set(3);
    EXPECT_EQ(badge->text(), "3");
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(icon->toolTip(), "TAVERO apps · Update available");
    // At zero the badge hides and the tooltip drops its update suffix.
    olvaUpdateCount().set(0);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(icon->toolTip(), "TAVERO apps");
}

TEST(OlvaAppsPage, ShowsOneHeaderPerSectionOfTheFamily) {
    // An in-memory Preferences instance is installed for the page and cleared at the end, so later
    // tests do not inherit it.
    Preferences::setInstance(std::make_unique<test::MemoryPreferences>());
    QWidget root;
    root.resize(500, 800);
    root.show();
    QList<OlvaApp> apps;
    // Every built-in app is moved into one section, so exactly one header is expected.
    for (const OlvaApp& app : builtinOlvaApps()) {
        OlvaApp business = app;
        business.section = "business";
        apps.append(business);
    }
    setOlvaApps(apps);
    auto* page = new OlvaAppsPage(&root);
    const auto headers = page->findChildren<QWidget*>(QRegularExpression("^olva-section-"));
    ASSERT_EQ(headers.size(), 1);
    EXPECT_EQ(headers.first()->objectName(), "olva-section-business");
    EXPECT_EQ(page->findChildren<QWidget*>(QRegularExpression("^olva-app-")).size(), 20);
    EXPECT_EQ(page->findChild<QWidget*>("olva-app-authenticator"), nullptr);
    page->close();
    Preferences::setInstance(nullptr);
}

} // namespace
} // namespace keywell
