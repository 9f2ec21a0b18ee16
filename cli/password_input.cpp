/*
 * Reads one password line from standard input. Piped input is read as a plain line; on a terminal
 * the prompt goes to standard error and echo is off for the read. A signal handler shares the
 * saved settings and a flag, so SIGINT or SIGTERM puts echo back before the default action ends
 * the process.
 */
#include "password_input.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace keywell::cli {

namespace {

// The terminal settings to put back if the user interrupts while echo is off.
termios g_savedTerminal;
volatile std::sig_atomic_t g_echoOff = 0;

void restoreTerminalAndExit(int signal) {
    if (g_echoOff)
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::optional<QString> readLine() {
    std::string line;
    // nullopt comes only at end of input with nothing read; a last line without a newline still
    // counts.
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return QString::fromStdString(line);
}

} // namespace

std::optional<QString> readPassword(const QString& prompt) {
    if (!isatty(STDIN_FILENO))
        return readLine();
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios quiet;
    const bool canHide = tcgetattr(STDIN_FILENO, &g_savedTerminal) == 0;
    if (canHide) {
        quiet = g_savedTerminal;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        // ECHONL still echoes the Enter key, so the next output starts on a new line.
        quiet.c_lflag |= ECHONL;
        std::signal(SIGINT, restoreTerminalAndExit);
        std::signal(SIGTERM, restoreTerminalAndExit);
        g_echoOff = 1;
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    auto line = readLine();
    if (canHide) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    return line;
}

} // namespace keywell::cli
