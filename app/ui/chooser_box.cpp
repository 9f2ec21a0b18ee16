#include "ui/chooser_box.h"

#include <QWheelEvent>

namespace keywell::ui {

ChooserBox::ChooserBox(QWidget* parent) : QComboBox(parent) {
    // Focus by click or Tab, never by the wheel.
    setFocusPolicy(Qt::StrongFocus);
}

void ChooserBox::wheelEvent(QWheelEvent* event) {
    if (!hasFocus()) {
        // Left to the page around it, which scrolls.
        event->ignore();
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace keywell::ui
