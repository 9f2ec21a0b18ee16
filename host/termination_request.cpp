/*
 * Turns SIGTERM into a call on the event loop with a socket pair: the signal handler writes one
 * byte to one end, and a QSocketNotifier owned by the application reads it on the main thread and
 * calls end. On Windows, registering does nothing. endApplication asks the application to quit and
 * closes the given window.
 */
#include "termination_request.h"

#include <QCoreApplication>
#include <QWidget>

#ifndef Q_OS_WIN
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace keywell::host {

#ifndef Q_OS_WIN
namespace {

// The signal handler may only write to a descriptor; the loop reads the other end.
int signalPipe[2] = {-1, -1};

void handleTerminate(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[0], &byte, 1);
}

} // namespace

void onTerminationRequest(std::function<void()> end) {
    // When the socket pair cannot be made, no handler is installed, so SIGTERM keeps its default
    // action.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto* notifier =
        new QSocketNotifier(signalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, end = std::move(end)] {
                         char byte = 0;
                         [[maybe_unused]] const ssize_t read = ::read(signalPipe[1], &byte, 1);
                         // Once is enough: a second request while closing changes nothing.
                         notifier->setEnabled(false);
                         end();
                     });
    struct sigaction action {};
    action.sa_handler = &handleTerminate;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes system calls interrupted by the signal resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, nullptr);
}
#else
void onTerminationRequest(std::function<void()>) {}
#endif

void endApplication(QWidget* window) {
    QCoreApplication::quit();
    if (window != nullptr)
        window->close();
}

} // namespace keywell::host
