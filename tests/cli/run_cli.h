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

// `input` goes to its standard input, which is then closed: not a terminal, so a password is
// read from its first line.
inline ProgramResult runProgram(const QString& program, const QStringList& arguments,
                                const QByteArray& input = {}) {
    QProcess process;
    process.start(program, arguments);
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    ProgramResult result;
    if (!process.waitForFinished(60'000) || process.exitStatus() != QProcess::NormalExit)
        return result;
    result.exitCode = process.exitCode();
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

inline ProgramResult runCli(const QStringList& arguments, const QByteArray& input = {}) {
    return runProgram(QStringLiteral(KEYWELL_CLI_PATH), arguments, input);
}

} // namespace keywell::test
