/*
 * Builds the Windows and Linux scripts that install a downloaded package after the app exits. Each
 * script first assigns the four paths to variables through a quoting helper, so later lines use
 * only those variables. The process id is the only other value inserted. Both scripts log a
 * failure next to the package and restart the program afterwards either way.
 */
#include "link/olva_apply_script.h"

#include <QStringList>

namespace keywell {

namespace {

// A PowerShell single-quoted string: nothing inside is expanded, and a quote is doubled.
QString powerShellQuoted(QString path) {
    // Example: O'Brien becomes 'O''Brien'.
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// A sh single-quoted string: nothing inside is expanded; a quote ends it, is escaped and reopens.
QString shellQuoted(QString path) {
    // Example: it's becomes 'it'\''s', three pieces the shell joins into one word.
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

} // namespace

// With SilentlyContinue, Wait-Process goes on quietly when the process has already ended or
// outlives the 120 s, and the 700 ms pause follows either way. A robocopy exit code of 8 or more
// throws, while lower codes count as success. Only a run that reaches the end of try removes the
// work folder and the package.
QString olvaApplyScript(const QString& install, const QString& program, qint64 processId,
                        bool restart, const QString& work, const QString& package) {
    QStringList lines = {
        QStringLiteral("$zip = ") + powerShellQuoted(package) + QStringLiteral("; $work = ") +
            powerShellQuoted(work) + QStringLiteral("; $dest = ") + powerShellQuoted(install) +
            QStringLiteral("; $exe = ") + powerShellQuoted(program),
        QStringLiteral("Wait-Process -Id %1 -Timeout 120 -ErrorAction SilentlyContinue")
            .arg(processId),
        QStringLiteral("Start-Sleep -Milliseconds 700"),
        QStringLiteral("try {"),
        QStringLiteral("  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work "
                       "-Recurse -Force }"),
        QStringLiteral("  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force "
                       "-ErrorAction Stop"),
        QStringLiteral("  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object "
                       "-First 1"),
        QStringLiteral("  if (-not $src) { throw \"empty update\" }"),
        QStringLiteral("  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | "
                       "Out-Null"),
        QStringLiteral("  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy "
                       "$LASTEXITCODE)\" }"),
        QStringLiteral("  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item "
                       "-LiteralPath $zip -Force"),
        QStringLiteral("} catch { Add-Content -LiteralPath ($zip + \".log\") -Value (\"\" + "
                       "(Get-Date) + \" \" + $_) }"),
    };
    // Appended after the try/catch, so the program restarts even when the update failed.
    if (restart)
        lines.append(QStringLiteral("Start-Process -FilePath $exe"));
    // Every line, the last included, ends in CR LF.
    QString script;
    for (const QString& line : lines)
        script += line + QStringLiteral("\r\n");
    return script;
}

// The wait loop polls kill -0 every 0.1 s, at most 1200 times. apply runs in a command
// substitution, so its echoed message becomes error, and a failure without a message, such as rm
// failing, is logged as update failed. src is the first folder in work with its trailing slash
// cut. Copying src/. takes hidden files too, and cp is tried up to six times.
QString olvaApplyShellScript(const QString& install, const QString& program, qint64 processId,
                             bool restart, const QString& work, const QString& package) {
    QStringList lines = {
        QStringLiteral("#!/bin/sh"),
        QStringLiteral("zip=") + shellQuoted(package) + QStringLiteral("; work=") +
            shellQuoted(work) + QStringLiteral("; dest=") + shellQuoted(install) +
            QStringLiteral("; exe=") + shellQuoted(program),
        // Up to 120 s for the app's process to end, then a little more for its files.
        QStringLiteral("i=0; while kill -0 %1 2>/dev/null && [ $i -lt 1200 ]; do sleep 0.1; "
                       "i=$((i + 1)); done")
            .arg(processId),
        QStringLiteral("sleep 0.7"),
        QStringLiteral("apply() {"),
        QStringLiteral("  rm -rf -- \"$work\" || return 1"),
        QStringLiteral("  mkdir -p -- \"$work\" && unzip -q -o \"$zip\" -d \"$work\" "
                       ">/dev/null 2>&1 || { echo \"unpack failed\"; return 1; }"),
        QStringLiteral("  src=; for d in \"$work\"/*/; do [ -d \"$d\" ] && { src=${d%/}; break; "
                       "}; done"),
        QStringLiteral("  [ -n \"$src\" ] || { echo \"empty update\"; return 1; }"),
        // Each file is replaced by a new one (not rewritten in place), five retries a second apart.
        QStringLiteral("  n=0; until cp -R --remove-destination -- \"$src\"/. \"$dest\"/ "
                       "2>/dev/null; do n=$((n + 1)); [ $n -gt 5 ] && { echo \"copy "
                       "failed\"; return 1; }; sleep 1; done"),
        QStringLiteral("  rm -rf -- \"$work\"; rm -f -- \"$zip\""),
        QStringLiteral("}"),
        QStringLiteral("error=$(apply) || printf '%s %s\\n' \"$(date)\" \"${error:-update "
                       "failed}\" >> \"$zip.log\""),
    };
    // Runs in the background after the log line, whatever apply returned.
    if (restart)
        lines.append(QStringLiteral("\"$exe\" >/dev/null 2>&1 &"));
    // Joined with LF plus one more, so the last line also ends in a newline.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace keywell
