#pragma once

#include <functional>

namespace keywell::host {

// Turns a request to end from outside the process (SIGTERM from a session that logs out, a
// service manager or `kill`) into an ordinary close through the event loop, so that everything
// that runs when the user closes the window runs here too. Nothing on Windows, where closing
// arrives as a window message. Call once, after the application object exists.
void onTerminationRequest(std::function<void()> close);

} // namespace keywell::host
