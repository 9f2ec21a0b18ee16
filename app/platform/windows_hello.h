#pragma once

// Windows Hello through the WinRT UserConsentVerifier, with no Qt in sight, so that this part
// is also compiled (with mingw-w64) where Windows itself is not at hand. Both calls block until
// Windows answers: callers run them off the UI thread.
#ifdef _WIN32
#include <windows.h>

namespace keywell::windows_hello {

// True when a verifier (fingerprint, face, PIN of Windows Hello) is set up for this user.
bool available();
// Asks the user with `message`, the prompt owned by `owner` (may be null). True only when
// Windows reports the user as verified.
bool verify(HWND owner, const wchar_t* message);

} // namespace keywell::windows_hello
#endif
