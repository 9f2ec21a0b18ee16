// keywell-cli: a companion command-line tool over the code engine and the backup format.
#include "command.h"
#include "output.h"

#include <QCoreApplication>

namespace {

using namespace keywell::cli;

void printOverview() {
    printLine(QStringLiteral("Usage: keywell-cli COMMAND [ARGUMENTS...]\n\nCommands:"));
    for (const Command& command : commands())
        printLine(QStringLiteral("  %1  %2").arg(command.name, -14).arg(command.summary));
    printLine(QStringLiteral("\n'keywell-cli COMMAND --help' describes a command."));
}

const Command* findCommand(const QString& name) {
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

bool asksForHelp(const QStringList& arguments) {
    // Scanning stops at "--", so a "--help" after it reaches run as an ordinary argument.
    for (const QString& argument : arguments) {
        if (argument == QLatin1String("--"))
            return false;
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // mid(1) drops the program name.
    QStringList arguments = QCoreApplication::arguments().mid(1);
    if (arguments.isEmpty()) {
        printError(QStringLiteral("Usage: keywell-cli COMMAND [ARGUMENTS...] (see --help)"));
        return kExitUsage;
    }
    const QString name = arguments.takeFirst();
    // "help COMMAND" prints that command's help; an unknown name there is a usage error.
    if (name == QLatin1String("--help") || name == QLatin1String("-h") ||
        name == QLatin1String("help")) {
        if (!arguments.isEmpty()) {
            if (const Command* command = findCommand(arguments.first())) {
                printLine(command->help);
                return kExitOk;
            }
            printError(QStringLiteral("keywell-cli: unknown command '%1'").arg(arguments.first()));
            return kExitUsage;
        }
        printOverview();
        return kExitOk;
    }
    const Command* command = findCommand(name);
    if (!command) {
        printError(
            QStringLiteral("keywell-cli: unknown command '%1' (see keywell-cli --help)").arg(name));
        return kExitUsage;
    }
    // A help request before "--" wins over every other argument, even invalid ones, and run is
    // never called.
    if (asksForHelp(arguments)) {
        printLine(command->help);
        return kExitOk;
    }
    return command->run(arguments);
}
