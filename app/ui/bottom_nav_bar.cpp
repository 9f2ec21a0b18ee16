/*
 * A bar of checkable tool buttons used as tabs, one index being current and drawn in the accent
 * colour. addTab appends a button whose click makes it current and emits tabSelected with its
 * index. Both addTab and setCurrentIndex call restyle, which rechecks, recolours and repolishes
 * every button. A badge is made for a tab on first request as a child of its button, and restyle
 * moves it along with the button.
 */
#include "bottom_nav_bar.h"

#include "ui/badge.h"
#include "ui/hud_colors.h"
#include "ui/plain_text.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace keywell::ui {

BottomNavBar::BottomNavBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("bottom-nav"));
    setAttribute(Qt::WA_StyledBackground);
    setFixedHeight(66);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 6);
    layout->setSpacing(4);
}

void BottomNavBar::addTab(Icon icon, const QString& label, const QString& key) {
    auto* button = new QToolButton(this);
    button->setObjectName(QStringLiteral("tab-") + key);
    button->setText(literalButtonText(label));
    button->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    button->setIconSize(QSize(24, 24));
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The click handler captures the tab's position at the time it is added.
    const int index = int(_tabs.size());
    connect(button, &QToolButton::clicked, this, [this, index] {
        setCurrentIndex(index);
        emit tabSelected(index);
    });
    static_cast<QHBoxLayout*>(layout())->addWidget(button);
    _tabs.append({button, icon, nullptr});
    restyle();
}

void BottomNavBar::setCurrentIndex(int index) {
    _current = index;
    restyle();
}

// index must be a valid tab position; the badge is created once and then reused.
Badge* BottomNavBar::badge(int index) {
    Tab& tab = _tabs[index];
    if (tab.badge == nullptr) {
        tab.badge = new Badge(tab.button);
        tab.badge->setObjectName(tab.button->objectName() + QStringLiteral("-badge"));
        // The badge sits 2 px from the top, starting 6 px right of the button's centre: on a 90 px
        // wide button, at x 51.
        tab.badge->move(tab.button->width() / 2 + 6, 2);
    }
    return tab.badge;
}

QToolButton* BottomNavBar::tab(int index) const {
    return _tabs.value(index).button;
}

void BottomNavBar::restyle() {
    for (int i = 0; i < _tabs.size(); ++i) {
        const bool selected = i == _current;
        Tab& tab = _tabs[i];
        tab.button->setChecked(selected);
        tab.button->setIcon(
            hudIcon(tab.icon, QColor::fromRgba(selected ? hud::accent : hud::muted), 24));
        // The style sheet keys on this dynamic property, which takes effect only after the
        // repolish below.
        tab.button->setProperty("selected", selected);
        if (tab.badge != nullptr)
            tab.badge->move(tab.button->width() / 2 + 6, 2);
    }
    // Re-evaluate the style sheet for the "selected" property.
    for (const Tab& tab : _tabs) {
        tab.button->style()->unpolish(tab.button);
        tab.button->style()->polish(tab.button);
    }
}

} // namespace keywell::ui
