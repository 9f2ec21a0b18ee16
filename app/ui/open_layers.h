#pragma once

class QWidget;

namespace keywell::ui {

// True while a dialog, sheet or page is open over the home in `host` (the overlay host): the
// shortcuts that change what the home shows wait until it is closed.
bool hasOpenLayer(QWidget* host);

} // namespace keywell::ui
