#pragma once

class QWidget;

namespace keywell::ui {

// Enter (either key) presses the focused button anywhere in `root` and its window, as Space
// does: tabs, sheet and menu entries, the sign-in numbers, switches and rows. A focused field
// keeps Enter for itself (a form's own Enter handling stays in force). The filter lives as long
// as `root`.
void installEnterPresses(QWidget* root);

} // namespace keywell::ui
