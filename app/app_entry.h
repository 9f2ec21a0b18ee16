#pragma once

// The one seam between the host program and the application library. The host loads the library
// at run time and resolves KEYWELL_APP_ENTRY by name; nothing else is shared, so both sides keep
// this header free of anything but plain C types.

#ifdef __cplusplus
extern "C" {
#endif

#define KEYWELL_APP_ENTRY "keywell_app_run"
#define KEYWELL_APP_ABI_VERSION 1

// What the host hands to the library. Every pointer stays valid until the host's event loop ends.
struct KeywellHostContext {
    int abiVersion; // KEYWELL_APP_ABI_VERSION
    void* content;  // the window's content area, a QWidget*
    int argc;       // arguments without the program name, UTF-8
    const char* const* argv;
    // Called once, when the app's first frame is ready to be drawn; the host shows the window.
    void (*firstFrameReady)(void* host);
    void* host;
};

enum KeywellAppStart {
    KeywellAppStarted = 0,
    KeywellAppFailed = 1,
    // Another copy already runs on the same data folder; it was asked to come to the front.
    KeywellAppAlreadyRunning = 2,
};

typedef int (*KeywellAppEntry)(const struct KeywellHostContext* context);

#ifdef __cplusplus
}
#endif
