// Starts a program on the current X display and prints two times in milliseconds from its start:
// until its first top-level window is mapped (shown), and until the first drawing into that
// window after the map (its first painted frame, seen through the X Damage extension), the moment
// a user first sees something in it. The same probe times every program compared, so their
// figures are comparable. The probe watches from the processors it runs on; --cpus starts the
// program on others.
// Usage: first_frame_probe [--cpus LIST] PROGRAM [ARGS...]   (LIST as taskset takes it: 2,3 or 2-3)
// The program is ended after its first frame.
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <poll.h>
#include <sched.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// "2,3" or "2-3" or "2-3,6" into a processor set; false when the text is not such a list.
bool parseCpus(const char* text, cpu_set_t& set) {
    CPU_ZERO(&set);
    std::string list(text);
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find(',', at);
        if (end == std::string::npos)
            end = list.size();
        const std::string part = list.substr(at, end - at);
        char* rest = nullptr;
        const long first = std::strtol(part.c_str(), &rest, 10);
        long last = first;
        if (*rest == '-')
            last = std::strtol(rest + 1, &rest, 10);
        if (part.empty() || *rest != '\0' || first < 0 || last < first || last >= CPU_SETSIZE)
            return false;
        for (long cpu = first; cpu <= last; ++cpu)
            CPU_SET(static_cast<int>(cpu), &set);
        at = end + 1;
    }
    return CPU_COUNT(&set) > 0;
}

// A window gone before the probe got to watch it is no reason to stop.
int ignoreError(Display*, XErrorEvent*) {
    return 0;
}

double millisSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}

} // namespace

int main(int argc, char** argv) {
    int first = 1;
    cpu_set_t cpus;
    bool pin = false;
    if (argc > 2 && std::strcmp(argv[1], "--cpus") == 0) {
        if (!parseCpus(argv[2], cpus)) {
            std::fprintf(stderr, "first_frame_probe: --cpus takes a list such as 2,3\n");
            return 2;
        }
        pin = true;
        first = 3;
    }
    if (first >= argc) {
        std::fprintf(stderr, "usage: first_frame_probe [--cpus LIST] PROGRAM [ARGS...]\n");
        return 2;
    }
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "first_frame_probe: no X display\n");
        return 2;
    }
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(display, &damageEvent, &damageError)) {
        std::fprintf(stderr, "first_frame_probe: the X server has no Damage extension\n");
        return 2;
    }
    XSetErrorHandler(ignoreError);
    const Window root = DefaultRootWindow(display);
    // Watching the root's children before the program starts, so no window can be missed: each
    // top-level window is watched for drawing as soon as it is created, long before its map.
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (pin)
            sched_setaffinity(0, sizeof cpus, &cpus);
        execvp(argv[first], argv + first);
        _exit(127);
    }
    std::map<Window, Damage> watched;
    Window shown = 0;
    double mappedAt = 0;
    int status = 0;
    for (;;) {
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == CreateNotify && !event.xcreatewindow.override_redirect) {
                const Window window = event.xcreatewindow.window;
                watched[window] = XDamageCreate(display, window, XDamageReportNonEmpty);
                XFlush(display);
            } else if (event.type == MapNotify && !event.xmap.override_redirect && shown == 0) {
                shown = event.xmap.window;
                mappedAt = millisSince(start);
            } else if (event.type == damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&event);
                // Taken off, so that the next drawing reports again.
                XDamageSubtract(display, damage->damage, None, None);
                if (shown != 0 && damage->drawable == shown) {
                    std::printf("%.1f %.1f\n", mappedAt, millisSince(start));
                    std::fflush(stdout);
                    kill(child, SIGTERM);
                    waitpid(child, &status, 0);
                    XCloseDisplay(display);
                    return 0;
                }
            }
        }
        if (waitpid(child, &status, WNOHANG) == child) {
            std::fprintf(stderr, "first_frame_probe: %s ended without drawing a window\n",
                         argv[first]);
            return 1;
        }
        // Sleep until the X server has something to say (or 20 ms pass to check the child).
        pollfd connection{ConnectionNumber(display), POLLIN, 0};
        poll(&connection, 1, 20);
    }
}
