/*
 * Sizes a button row from the layout a subclass installs on it and paints its hover, press and
 * focus feedback. Each size query goes to that layout when one is set, else to QAbstractButton's
 * default. Painting draws only the highlight, so a subclass that paints more calls paintHighlight
 * itself.
 */
#include "ui/row_button.h"

#include "ui/hud_colors.h"

#include <QLayout>
#include <QPainter>

namespace keywell::ui {

RowButton::RowButton(double highlightAlpha, QWidget* parent)
    : QAbstractButton(parent), _highlightAlpha(highlightAlpha) {
    // Hover tracking, and the repaints it brings on entering and leaving, is only turned on when a
    // highlight can show.
    setAttribute(Qt::WA_Hover, highlightAlpha > 0);
}

QSize RowButton::sizeHint() const {
    return layout() != nullptr ? layout()->sizeHint() : QAbstractButton::sizeHint();
}

QSize RowButton::minimumSizeHint() const {
    return layout() != nullptr ? layout()->minimumSize() : QAbstractButton::minimumSizeHint();
}

bool RowButton::hasHeightForWidth() const {
    return layout() != nullptr ? layout()->hasHeightForWidth()
                               : QAbstractButton::hasHeightForWidth();
}

int RowButton::heightForWidth(int width) const {
    if (layout() == nullptr)
        return QAbstractButton::heightForWidth(width);
    // Without a wrapping line the layout has no height-for-width of its own.
    return layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                         : sizeHint().height();
}

void RowButton::paintEvent(QPaintEvent*) {
    paintHighlight();
}

void RowButton::paintHighlight() {
    // A press highlights only when the alpha is above 0, and then uses 0.18 whatever the hover
    // alpha is.
    const bool highlight = _highlightAlpha > 0 && (underMouse() || isDown());
    if (!highlight && !hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (highlight) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hud::withAlpha(hud::accent, isDown() ? 0.18 : _highlightAlpha));
        painter.drawRoundedRect(rect(), 12, 12);
    }
    // The keyboard's place, in the accent colour.
    if (hasFocus()) {
        painter.setPen(QPen(QColor::fromRgba(hud::accent), 2));
        painter.setBrush(Qt::NoBrush);
        // Inset by one pixel so the 2-pixel pen stays inside the widget rather than being clipped
        // at its edges.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 12, 12);
    }
}

} // namespace keywell::ui
