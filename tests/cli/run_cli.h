#pragma once

// Runs the built keywell-cli (or another program) and collects what it printed.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace keywell::test {

struct ProgramResult {
    int exitCode = -1;
    QString out;
    QString err;

    QStringList outLines() const { return out.split(u'\n', Qt::SkipEmptyParts); }
};

inline ProgramResult runProgram(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    ProgramResult result;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline ProgramResult runCli(const QStringList& arguments) {
    return runProgram(QStringLiteral(KEYWELL_CLI_PATH), arguments);
}

} // namespace keywell::test
