#pragma once

#include <functional>

class QWidget;

namespace keywell::host {

// Turns a request to end from outside the process (SIGTERM from a session that logs out, a
// service manager or `kill`) into a call of end through the event loop, so that everything that
// runs when the user closes the window runs here too. Nothing on Windows, where closing arrives
// as a window message. Call once, after the application object exists.
void onTerminationRequest(std::function<void()> end);

// Ends the app as a session's end does: the application is asked to quit, which closes the shown
// windows (a window kept in the tray does not refuse it), and window is closed too, for when it
// was hidden in the tray or not shown yet. What runs on closing runs either way.
void endApplication(QWidget* window);

} // namespace keywell::host
