/*
 * Provides the help button: each click builds a new help page parented to the button and runs its
 * exec, so every click starts from a freshly loaded page.
 */
#include "family/views/help_button.h"

#include "family/core/link_text.h"
#include "family/views/help_page.h"

namespace keywell {

OlvaHelpButton::OlvaHelpButton(QWidget* parent) : QToolButton(parent) {
    setObjectName(QStringLiteral("olva-help-button"));
    setProperty("variant", QStringLiteral("icon"));
    setText(QStringLiteral("\U0001F6DF"));
    setToolTip(rt(QStringLiteral("Help & support")));
    // The button shows only a symbol, so screen readers are given the tooltip's words as its name.
    setAccessibleName(toolTip());
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QToolButton { font-size: 20px; }"));
    connect(this, &QToolButton::clicked, this, [this] {
        auto* page = new OlvaHelpPage(this);
        page->exec();
    });
}

} // namespace keywell
