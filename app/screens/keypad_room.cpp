/*
 * Fits a keypad into a screen's height in at most two passes. It first lays the screen out roomy,
 * with the decoration shown, wide spacing, the style's margins and the gap above the pad, and
 * measures what everything but the pad needs. If the height left would not hold keys of the
 * comfortable size, it lays the screen out tight and measures again. The pad then fits whatever
 * height remains.
 */
#include "screens/keypad_room.h"

#include "screens/pin_pad.h"

#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>
#include <QWidget>

namespace keywell {

namespace {

constexpr int roomySpacing = 10;
constexpr int roomyGap = 14;
constexpr int tightSpacing = 4;
// Below this key size the keys are worth more than the symbol and title above them.
constexpr int comfortableKeySize = 48;

// What the screen shows besides the keypad.
int othersHeight(QVBoxLayout* layout, const PinPad* pad) {
    // Invalidating first makes the size hint reflect the visibility, spacing and margins that
    // arrange just changed, not a cached layout.
    layout->invalidate();
    return layout->sizeHint().height() - pad->sizeHint().height();
}

void arrange(QVBoxLayout* layout, const QList<QWidget*>& decoration, QSpacerItem* gap, bool roomy) {
    for (QWidget* widget : decoration)
        widget->setVisible(roomy);
    layout->setSpacing(roomy ? roomySpacing : tightSpacing);
    const int margin =
        roomy ? layout->parentWidget()->style()->pixelMetric(QStyle::PM_LayoutLeftMargin) : 0;
    layout->setContentsMargins(margin, margin, margin, margin);
    if (gap != nullptr)
        gap->changeSize(0, roomy ? roomyGap : 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
}

} // namespace

void makeRoomForKeypad(QWidget* screen, QVBoxLayout* layout, PinPad* pad,
                       const QList<QWidget*>& decoration, QSpacerItem* gapAbovePad) {
    const int height = screen->height();
    arrange(layout, decoration, gapAbovePad, true);
    int others = othersHeight(layout, pad);
    if (height - others < pad->heightFor(comfortableKeySize)) {
        arrange(layout, decoration, gapAbovePad, false);
        others = othersHeight(layout, pad);
    }
    pad->fitHeight(height - others);
}

} // namespace keywell
