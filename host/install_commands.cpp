#include "install_commands.h"

#include "app_library.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstdio>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <stdio.h>
#endif

namespace keywell::host {

namespace {

// Loading the library is what failed after an interrupted copy ("file too short", a missing
// dependency), so that is what is checked; no window, no data folder.
int checkInstall(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    AppLibrary library(QCoreApplication::applicationDirPath());
    if (library.entry() == nullptr) {
        std::fprintf(stderr, "keywell: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }
    return 0;
}

int exchangeFolders(const char* first, const char* second) {
#ifdef __linux__
    if (::renameat2(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0)
        return 0;
    std::fprintf(stderr, "keywell: cannot exchange %s and %s: %s\n", first, second,
                 std::strerror(errno));
    return 1;
#else
    (void)first;
    (void)second;
    std::fprintf(stderr, "keywell: --exchange-folders is not available on this system\n");
    return 2;
#endif
}

} // namespace

bool runInstallCommand(int argc, char** argv, int& exitCode) {
    if (argc == 2 && std::strcmp(argv[1], "--check-install") == 0) {
        exitCode = checkInstall(argc, argv);
        return true;
    }
    if (argc == 4 && std::strcmp(argv[1], "--exchange-folders") == 0) {
        exitCode = exchangeFolders(argv[2], argv[3]);
        return true;
    }
    return false;
}

} // namespace keywell::host
