#pragma once

class QWidget;

namespace keywell::ui {

// The native window that shows `widget`. Inside the zoom view the app's root is embedded in a
// graphics scene and counts as a window of its own, so QWidget::window() stops there; this
// follows the embedding out to the view's window (the host's window). Without embedding it is
// QWidget::window().
QWidget* hostWindow(QWidget* widget);

} // namespace keywell::ui
