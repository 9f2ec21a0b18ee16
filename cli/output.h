#pragma once

#include <QString>

namespace keywell::cli {

// A line of UTF-8 on standard output or standard error.
void printLine(const QString& text);
void printError(const QString& text);

// Usage error: the message and a pointer to --help on standard error; gives kExitUsage.
int usageError(const QString& command, const QString& message);

// The name of an unknown option for an error message: the part before "=" only, so that a value
// (which could be a key or a link) is never echoed.
QString optionName(const QString& argument);

} // namespace keywell::cli
