#pragma once

#include <QString>
#include <optional>

namespace keywell::cli {

// One line of password: typed without echo when standard input is a terminal (after the prompt
// on standard error), else the first line of standard input. None at end of input.
std::optional<QString> readPassword(const QString& prompt);

} // namespace keywell::cli
