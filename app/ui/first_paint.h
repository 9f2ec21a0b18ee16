#pragma once

#include <functional>

class QWidget;

namespace keywell::ui {

// Runs `action` once, on the event loop's turn after `widget` first painted: for work that must
// not hold back the first frame. Nothing runs if the widget is deleted first.
void afterFirstPaint(QWidget* widget, std::function<void()> action);

} // namespace keywell::ui
