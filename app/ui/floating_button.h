#pragma once

#include "ui/icons.h"

#include <QPushButton>

namespace keywell::ui {

// The round-cornered action button floating over the bottom right of a screen.
class FloatingButton final : public QPushButton {
    Q_OBJECT
public:
    FloatingButton(Icon icon, const QString& toolTip, QWidget* parent);
    // Keeps the button at the bottom right of its parent, above margin.
    void place(int bottomMargin);
};

} // namespace keywell::ui
