/*
 * Writes UTF-8 lines to standard output or standard error. It formats usage errors as a message
 * plus a --help hint that gives exit code 2, and cuts option names down to their part before "=".
 */
#include "output.h"

#include "command.h"

#include <cstdio>

namespace keywell::cli {

namespace {

void writeLine(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

} // namespace

void printLine(const QString& text) {
    writeLine(stdout, text);
}

void printError(const QString& text) {
    writeLine(stderr, text);
}

int usageError(const QString& command, const QString& message) {
    printError(QStringLiteral("keywell-cli %1: %2").arg(command, message));
    printError(QStringLiteral("Try 'keywell-cli %1 --help'.").arg(command));
    return kExitUsage;
}

QString optionName(const QString& argument) {
    // section(0, 0) keeps the text before the first "=": "--key=abc" gives "--key", and an
    // argument without "=" is returned whole.
    return argument.section(u'=', 0, 0);
}

} // namespace keywell::cli
