#pragma once

// The steps of the host that only exist on Windows. Plain C types only: the implementation is
// written against the Windows headers alone, and is an empty unit elsewhere.

namespace keywell::host::windows {

// Attaches to the parent's console; started under a debugger without one, opens a console and
// sends standard output and error there.
void attachConsole();
// COM for this thread as a single-threaded apartment; uninitialiseCom undoes it.
void initialiseCom();
void uninitialiseCom();
// Dark title bar when the user's "AppsUseLightTheme" value is 0, light otherwise; unchanged when
// the value cannot be read. window is an HWND.
void applyTitleBarTheme(void* window);
// Offered every message of the top-level window (an MSG*): turns on non-client DPI scaling on
// creation and re-applies the title-bar theme when the colourisation changes.
void handleWindowMessage(void* message);

} // namespace keywell::host::windows
