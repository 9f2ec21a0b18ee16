#pragma once

#include <optional>

namespace keywell::ui {

// Whether the desktop shows tray icons (a StatusNotifier host or an XEmbed tray on Linux; always
// on Windows). Tests set the answer, since the offscreen platform has no tray.
bool systemTrayAvailable();
void overrideSystemTrayAvailable(std::optional<bool> available);

} // namespace keywell::ui
