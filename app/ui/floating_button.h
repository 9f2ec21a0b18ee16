#pragma once

#include "ui/icons.h"

#include <QPushButton>

namespace keywell::ui {

// The round-cornered action button floating over the bottom right of a screen.
class FloatingButton final : public QPushButton {
    Q_OBJECT
public:
    FloatingButton(Icon icon, const QString& toolTip, QWidget* parent);
    // Keeps the button at the bottom right of its parent, bottomMargin above its bottom and
    // rightMargin in from its right edge.
    void place(int bottomMargin, int rightMargin = 24);
};

} // namespace keywell::ui
