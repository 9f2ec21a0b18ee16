// Links the Windows Hello verifier into a program with the mingw-w64 tool chain, so that its
// own WinRT declarations and the system functions it calls are checked where Windows is not at
// hand. Run on Windows, it reports whether Windows Hello is set up.
#include "platform/windows_hello.h"

#include <cstdio>

int main() {
    std::printf("Windows Hello %s\n",
                keywell::windows_hello::available() ? "is set up" : "is not available");
    return 0;
}
