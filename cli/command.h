#pragma once

#include <QString>
#include <QStringList>

namespace keywell::cli {

enum ExitCode { kExitOk = 0, kExitFailure = 1, kExitUsage = 2 };

// One sub-command of keywell-cli. The dispatcher answers --help with `help` (exit 0) before
// `run` sees the arguments.
struct Command {
    QString name;
    QString summary; // one line for the overview
    QString help;    // the full --help text, usage line first
    // Gets the arguments after the command name; returns the exit code.
    int (*run)(const QStringList& arguments);
};

// Every command, in the order the overview lists them.
const QList<Command>& commands();

} // namespace keywell::cli
