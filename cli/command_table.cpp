#include "command.h"

namespace keywell::cli {

// Each command lives in its own file and is added here with its declaration and one table line.
Command codeCommand();
Command parseCommand();
Command importCommand();
Command exportCommand();
Command backupOpenCommand();
Command backupCreateCommand();
Command registryCheckCommand();
Command releaseSignCommand();

const QList<Command>& commands() {
    static const QList<Command> table = {
        codeCommand(),       parseCommand(),        importCommand(),        exportCommand(),
        backupOpenCommand(), backupCreateCommand(), registryCheckCommand(), releaseSignCommand(),
    };
    return table;
}

} // namespace keywell::cli
