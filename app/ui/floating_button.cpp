/*
 * A fixed 58×58 button with a 26-pixel icon in the on-accent colour; place pins it to its parent's
 * bottom-right corner and raises it above its siblings.
 */
#include "floating_button.h"

#include "ui/hud_colors.h"

namespace keywell::ui {

FloatingButton::FloatingButton(Icon icon, const QString& toolTip, QWidget* parent)
    : QPushButton(parent) {
    setProperty("variant", QStringLiteral("fab"));
    setToolTip(toolTip);
    setAccessibleName(toolTip);
    setIcon(hudIcon(icon, QColor::fromRgba(hud::onAccent), 26));
    setIconSize(QSize(26, 26));
    setFixedSize(58, 58);
    setCursor(Qt::PointingHandCursor);
}

void FloatingButton::place(int bottomMargin, int rightMargin) {
    if (parentWidget() == nullptr)
        return;
    const QRect area = parentWidget()->rect();
    // right() + 1 is the parent's width: with a parent 400 wide, this 58-wide button and a right
    // margin of 24, x is 318.
    move(area.right() + 1 - width() - rightMargin, area.bottom() + 1 - height() - bottomMargin);
    raise();
}

} // namespace keywell::ui
