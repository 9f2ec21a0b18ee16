/*
 * Builds the real hooks that applying an update uses, and keeps one process-wide instance that
 * tests can overwrite. The instance is made on first use: the program path and id come from
 * QCoreApplication, quit exits with code 0, and detached starts go through a hidden-start helper
 * on Windows and through QProcess with null standard streams elsewhere.
 */
#include "family/update/process_control.h"

#include "family/update/windows_start.h"

#include <QCoreApplication>
#include <QProcess>
#include <string>
#include <vector>

namespace keywell {

namespace {

bool startDetached(const QString& program, const QStringList& arguments) {
#ifdef Q_OS_WIN
    // The wide strings must outlive the pointer array passed to the helper, so both vectors live
    // until that call returns.
    std::vector<std::wstring> wide;
    for (const QString& argument : arguments)
        wide.push_back(argument.toStdWString());
    std::vector<const wchar_t*> pointers;
    for (const std::wstring& argument : wide)
        pointers.push_back(argument.c_str());
    return windows::startDetachedHidden(program.toStdWString().c_str(), pointers.data(),
                                        static_cast<int>(pointers.size()));
#else
    // No standard streams of the app: the script outlives it and must not hold its pipes.
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
#endif
}

OlvaProcessControl realProcess() {
    return {
        [] { return QCoreApplication::applicationFilePath(); },
        [] { return QCoreApplication::applicationPid(); },
        &startDetached,
        [] { QCoreApplication::exit(0); },
    };
}

} // namespace

OlvaProcessControl& olvaProcessControl() {
    static OlvaProcessControl control = realProcess();
    return control;
}

} // namespace keywell
