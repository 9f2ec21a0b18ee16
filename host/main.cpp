// keywell: owns the window and the event loop, and runs the application library found in
// "data" beside the program.
#include "app_library.h"
#include "family/core/build_number.h"
#include "host_window.h"
#include "install_commands.h"
#include "termination_request.h"
#include "utf8_arguments.h"
#include "windows_host.h"

#include <QAccessible>
#include <QApplication>
#include <QFontDatabase>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace keywell::host;

namespace {

void showWindow(void* host) {
    auto* window = static_cast<HostWindow*>(host);
    window->show();
    window->raise();
    window->activateWindow();
}

// "keywell --version": the product, its version, the build number and the date it names.
bool printVersion(int argc, char** argv) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    const QByteArray version = keywell::appVersion().toUtf8();
    const QByteArray date = keywell::olvaBuildDate(keywell::olvaBuild).toUtf8();
    std::printf("TAVERO Authenticator %s build %lld (%s)\n", version.constData(),
                static_cast<long long>(keywell::olvaBuild), date.constData());
    std::fflush(stdout);
    return true;
}

int run(int argc, char** argv) {
#ifdef Q_OS_LINUX
    // On X11 the window's pixels go to the server through the socket rather than shared memory:
    // with shared memory every repaint waits for the server's word that it has read them, which
    // wakes a second thread and the UI thread again for each once-a-second countdown step. The
    // parts the app repaints are small; a whole frame is a few megabytes, sent in a few ms.
    if (!qEnvironmentVariableIsSet("QT_XCB_NO_MITSHM"))
        qputenv("QT_XCB_NO_MITSHM", "1");
#endif
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("TAVERO Authenticator"));
    // Named before any window exists, so the task bar matches the window to the installed
    // "app.tavero.authenticator.desktop" (its icon, its name, its launcher).
    QApplication::setDesktopFileName(QStringLiteral("app.tavero.authenticator"));

    const QList<QByteArray> arguments = utf8Arguments(QCoreApplication::arguments());
    std::vector<const char*> argumentPointers;
    for (const QByteArray& argument : arguments)
        argumentPointers.push_back(argument.constData());

    AppLibrary library(QCoreApplication::applicationDirPath());
    // Loading the library with its dependencies (mostly relocating them) takes about as long as
    // what the first frame needs from the system anyway: the window, the accessibility bridge
    // (a session bus connection, made at the first widget shown or named) and the font
    // database. The two run side by side.
    library.startLoading();
    HostWindow window;
    QAccessible::isActive();
    QFontDatabase::families();
    const KeywellAppEntry entry = library.entry();
    if (entry == nullptr) {
        std::fprintf(stderr, "keywell: cannot load the application library: %s\n",
                     qPrintable(library.errorString()));
        return 1;
    }

    KeywellHostContext context{};
    context.abiVersion = KEYWELL_APP_ABI_VERSION;
    context.content = window.content();
    context.argc = static_cast<int>(argumentPointers.size());
    context.argv = argumentPointers.data();
    context.firstFrameReady = &showWindow;
    context.host = &window;

    // Ended from outside: as a session's end, whatever the tray keeps. A request during start-up
    // is served once the loop runs.
    onTerminationRequest([&window] { endApplication(&window); });

    switch (entry(&context)) {
    case KeywellAppStarted:
        return QApplication::exec();
    case KeywellAppAlreadyRunning:
        return 0;
    default:
        return 1;
    }
}

} // namespace

int main(int argc, char** argv) {
#ifdef Q_OS_WIN
    windows::attachConsole();
#endif
    if (printVersion(argc, argv))
        return 0;
    int commandCode = 0;
    if (runInstallCommand(argc, argv, commandCode))
        return commandCode;
#ifdef Q_OS_WIN
    windows::initialiseCom();
#endif
    const int code = run(argc, argv);
#ifdef Q_OS_WIN
    windows::uninitialiseCom();
#endif
    return code;
}
