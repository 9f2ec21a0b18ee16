#pragma once

#include <QList>

class QSpacerItem;
class QVBoxLayout;
class QWidget;

namespace keywell {

class PinPad;

// Room for the keypad on a screen that may be short (a small window, a large scale): when keys
// of a comfortable size would not fit below everything else, the screen's decoration (its
// symbol and title) and its spacing give way first; then the keys take the size the rest of the
// height allows, so every key stays whole. Called from the screen's resize.
void makeRoomForKeypad(QWidget* screen, QVBoxLayout* layout, PinPad* pad,
                       const QList<QWidget*>& decoration, QSpacerItem* gapAbovePad);

} // namespace keywell
