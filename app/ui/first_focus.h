#pragma once

#include <QList>

class QWidget;

namespace keywell::ui {

// Where the keyboard starts in a form or dialog: its first text field in reading order, else its
// first control that Tab reaches; nullptr when it has none. Controls inside `skip` (a title bar
// with its back control) do not count.
QWidget* firstFocusTarget(QWidget* container, const QWidget* skip = nullptr);

// Gives that control the focus, or the container itself when it has none.
void focusFirst(QWidget* container, const QWidget* skip = nullptr);

// The controls of `container` that Tab reaches, in reading order: line by line from the top (a
// control whose middle lies within the first one of a line belongs to that line), left to right
// within a line. Controls built later (a card that arrived, a rebuilt row) take their place by
// where they are shown, not by when they were made. The controls in a scrolling area go
// together, in their order within its content, where the area shows.
QList<QWidget*> tabStopsInReadingOrder(QWidget* container, const QWidget* skip = nullptr);

// Tab and Shift+Tab inside a layer (dialog, sheet, page, the home): the focus goes round the
// layer's own controls in reading order and never on to the screen it covers; a control inside
// a scrolling area is scrolled into view. Always true (the key is taken).
bool moveFocusWithin(QWidget* layer, bool next);

} // namespace keywell::ui
