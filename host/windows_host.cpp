// Windows-only steps of the host. Compiled only where Q_OS_WIN is defined (the host's build adds
// it for this file on Windows); checked elsewhere with the mingw-w64 cross compiler against the
// Windows headers alone.
#include "windows_host.h"

#ifdef Q_OS_WIN

#include <cstdio>
#include <dwmapi.h>
#include <iostream>
#include <objbase.h>
#include <windows.h>

namespace keywell::host::windows {

namespace {

// DWMWA_USE_IMMERSIVE_DARK_MODE, named only in newer SDK headers.
constexpr DWORD immersiveDarkModeAttribute = 20;

void reopenStandardStreams() {
    FILE* unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    freopen_s(&unused, "CONOUT$", "w", stderr);
    // The C++ streams follow the redirected C streams again.
    std::ios::sync_with_stdio();
    std::cout.clear();
    std::cerr.clear();
    std::wcout.clear();
    std::wcerr.clear();
}

} // namespace

void attachConsole() {
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        reopenStandardStreams();
        return;
    }
    if (IsDebuggerPresent() && AllocConsole())
        reopenStandardStreams();
}

void initialiseCom() {
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void uninitialiseCom() {
    CoUninitialize();
}

void applyTitleBarTheme(void* window) {
    DWORD lightTheme = 0;
    DWORD size = sizeof(lightTheme);
    const LSTATUS status = RegGetValueW(
        HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &lightTheme, &size);
    if (status != ERROR_SUCCESS)
        return;
    const BOOL dark = lightTheme == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(static_cast<HWND>(window), immersiveDarkModeAttribute, &dark,
                          sizeof(dark));
}

void handleWindowMessage(void* message) {
    const MSG* msg = static_cast<const MSG*>(message);
    switch (msg->message) {
    case WM_NCCREATE: {
        // Looked up at run time: older systems lack it, and per-monitor v2 awareness from the
        // manifest makes it unnecessary where it is missing.
        using EnableNonClientDpiScalingFn = BOOL(WINAPI*)(HWND);
        HMODULE user32 = GetModuleHandleW(L"User32.dll");
        if (user32 == nullptr)
            break;
        auto enable = reinterpret_cast<EnableNonClientDpiScalingFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "EnableNonClientDpiScaling")));
        if (enable != nullptr)
            enable(msg->hwnd);
        break;
    }
    case WM_DWMCOLORIZATIONCOLORCHANGED:
        applyTitleBarTheme(msg->hwnd);
        break;
    default:
        break;
    }
}

} // namespace keywell::host::windows

#endif // Q_OS_WIN
