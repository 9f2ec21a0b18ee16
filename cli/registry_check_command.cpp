// keywell-cli registry-check FILE|-: what the app would make of a registry document, before the
// maker publishes it. Runs the app's own reader, so its verdict is the app's.
#include "command.h"
#include "family/core/registry_document.h"
#include "output.h"

#include <QFile>
#include <cstdio>

namespace keywell::cli {

namespace {

const QString kName = QStringLiteral("registry-check");

// The reader refuses anything longer; one byte more is enough to tell.
constexpr qint64 kReadLimit = olvaRegistryMaxBytes + 1;

// Exactly one argument is accepted, and any argument that starts with '-' other than "-" itself is
// taken as an unknown option rather than a file name, so a file named "-x" must be given as
// "./-x".
int run(const QStringList& arguments) {
    if (arguments.size() != 1)
        return usageError(kName, QStringLiteral("give one FILE, or - for standard input"));
    const QString& path = arguments.first();
    if (path.startsWith(u'-') && path != QLatin1String("-"))
        return usageError(kName, QStringLiteral("unknown option '%1'").arg(optionName(path)));

    const bool fromStdin = path == QLatin1String("-");
    // For standard input the QFile gets no name and is opened on the process's existing stdin
    // stream, and an error message then shows the path as "-".
    QFile file(fromStdin ? QString() : path);
    const bool opened =
        fromStdin ? file.open(stdin, QIODevice::ReadOnly) : file.open(QIODevice::ReadOnly);
    if (!opened) {
        printError(QStringLiteral("keywell-cli %1: cannot read '%2': %3")
                       .arg(kName, path, file.errorString()));
        return kExitFailure;
    }
    // Capping the read keeps an endless or huge stream out of memory, while still handing the
    // reader a document it will refuse for its length.
    const QByteArray document = file.read(kReadLimit);

    const OlvaRegistryReading reading = readOlvaRegistry(document);
    // The reading holds either the app list or, when apps is empty, the reason for refusing it,
    // which goes to standard error with exit status 1.
    if (!reading.apps) {
        printError(QStringLiteral("keywell-cli %1: the app would keep its list: %2")
                       .arg(kName, reading.refusal));
        return kExitFailure;
    }
    // dump() with no indent gives compact JSON, so each app is exactly one output line.
    for (const OlvaApp& app : *reading.apps)
        printLine(QString::fromStdString(olvaAppSummary(app).dump()));
    return kExitOk;
}

} // namespace

// The command pairs its name and one-line summary with the full help text and run, which parses
// the arguments and returns the exit status.
Command registryCheckCommand() {
    return Command{
        kName, QStringLiteral("show the app list a registry document gives, or why it is refused"),
        QStringLiteral(
            "Usage: keywell-cli registry-check FILE\n"
            "       keywell-cli registry-check -        (the document on standard input)\n"
            "\n"
            "Reads a family registry document ({\"apps\": [...]}) the way the app reads a\n"
            "fetched one. When the app would apply it, prints the list it would put in force,\n"
            "one JSON object per line:\n"
            "  {\"id\",\"name\",\"emoji\",\"scheme\",\"package\",\"web\",\"about\",\"section\","
            "\"webUrl\"}\n"
            "with this app's own entry appended when the document lacks \"authenticator\", and\n"
            "webUrl built from this build's web service address.\n"
            "\n"
            "Exit status: 0 when the app would apply the document; 1 when it would keep the\n"
            "list in force (the reason on standard error) or the file cannot be read; 2 on a\n"
            "usage error."),
        run};
}

} // namespace keywell::cli
