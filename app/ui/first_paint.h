#pragma once

#include <functional>

class QWidget;

namespace keywell::ui {

// Runs `action` once, on the event loop's turn after `widget` or any widget inside it first
// painted (a widget covered whole by an opaque child paints nothing itself), or after `latestMs`
// if no paint came by then (a window started minimised paints only when restored): for work that
// must not hold back the first frame. Nothing runs if the widget is deleted first.
void afterFirstPaint(QWidget* widget, int latestMs, std::function<void()> action);

} // namespace keywell::ui
