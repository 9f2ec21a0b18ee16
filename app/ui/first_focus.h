#pragma once

class QWidget;

namespace keywell::ui {

// Where the keyboard starts in a form or dialog: its first text field in Tab order, else its
// first control that Tab reaches; nullptr when it has none. Controls inside `skip` (a title bar
// with its back control) do not count.
QWidget* firstFocusTarget(QWidget* container, const QWidget* skip = nullptr);

// Gives that control the focus, or the container itself when it has none.
void focusFirst(QWidget* container, const QWidget* skip = nullptr);

// Tab and Shift+Tab inside a layer (dialog, sheet, page): the focus goes round the layer's own
// controls and never on to the screen it covers. Always true (the key is taken).
bool moveFocusWithin(QWidget* layer, bool next);

} // namespace keywell::ui
