#include "family/update/apply_script.h"

#include <QStringList>

namespace keywell {

namespace {

// A PowerShell single-quoted string: nothing inside is expanded, and a quote is doubled.
QString powerShellQuoted(QString path) {
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("''")) +
           QLatin1Char('\'');
}

// A sh single-quoted string: nothing inside is expanded; a quote ends it, is escaped and reopens.
QString shellQuoted(QString path) {
    return QLatin1Char('\'') + path.replace(QLatin1Char('\''), QLatin1String("'\\''")) +
           QLatin1Char('\'');
}

// The steps between the wait for the app and the clean-up. Each line is a whole statement.
const char* const powerShellSteps[] = {
    R"~($old = $dest + '.update-old'; $name = Split-Path -Leaf $exe; $applied = $false)~",
    // A program that loads its library; ExitCode is only kept when the handle was taken.
    R"~(function Test-Start($program) { $p = Start-Process -FilePath $program -ArgumentList '--check-install' -WindowStyle Hidden -PassThru; $null = $p.Handle; if (-not $p.WaitForExit(60000)) { Stop-Process -Id $p.Id -Force; return $false }; return $p.ExitCode -eq 0 })~",
    // A file another program holds open keeps a folder from moving: five retries a second apart.
    R"~(function Move-Folder($from, $to) { $n = 0; while ($true) { try { [System.IO.Directory]::Move($from, $to); return } catch { $n++; if ($n -gt 5) { throw }; Start-Sleep -Seconds 1 } } })~",
    "try {",
    // A swap cut short between its two renames left the install under the backup's name.
    R"~(  if (-not (Test-Path -LiteralPath $dest) -and (Test-Path -LiteralPath $old)) { Move-Folder $old $dest })~",
    "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }",
    "  Add-Type -AssemblyName System.IO.Compression.FileSystem",
    R"~(  $limit = [Math]::Min((Get-Item -LiteralPath $zip).Length * 16, 2147483648); $total = 0)~",
    R"~(  $archive = [System.IO.Compression.ZipFile]::OpenRead($zip); try { foreach ($e in $archive.Entries) { $total += $e.Length; if ((($e.ExternalAttributes -shr 16) -band 0xF000) -eq 0xA000) { throw "links in the package" } } } finally { $archive.Dispose() })~",
    R"~(  if ($total -gt $limit) { throw "the package unpacks past its size limit" })~",
    "  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop",
    R"~(  if (Get-ChildItem -LiteralPath $work -Recurse -Force -Attributes ReparsePoint) { throw "links in the package" })~",
    R"~(  if ((Get-ChildItem -LiteralPath $work -Recurse -Force -File | Measure-Object -Property Length -Sum).Sum -gt $limit) { throw "the package unpacks past its size limit" })~",
    "  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1",
    R"~(  if (-not $src) { throw "empty update" })~",
    R"~(  $new = $src.FullName; if (-not (Test-Path -LiteralPath (Join-Path $new $name) -PathType Leaf)) { throw "not a complete install" })~",
    // Only the install's own files that the package lacks: changed, newer and older ones stay.
    "  robocopy $dest $new /E /XC /XN /XO /XJ /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null",
    R"~(  if ($LASTEXITCODE -ge 8) { throw "copy failed (robocopy $LASTEXITCODE)" })~",
    R"~(  if (-not (Test-Start (Join-Path $new $name))) { throw "the new version does not start" })~",
    "  if (Test-Path -LiteralPath $old) { Remove-Item -LiteralPath $old -Recurse -Force }",
    "  Move-Folder $dest $old",
    "  try { Move-Folder $new $dest } catch { Move-Folder $old $dest; throw }",
    R"~(  if (-not (Test-Start $exe)) { Move-Folder $dest $new; Move-Folder $old $dest; throw "the new version does not start; the previous one is back" })~",
    "  $applied = $true",
    "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force",
    R"~(} catch { Add-Content -LiteralPath ($zip + ".log") -Value ("" + (Get-Date) + " " + $_) })~",
};

// With restart: the new version removes the backup once it has started; one that ends with a
// failure before that gives way to the old one, which is started instead.
const char* const powerShellRestartWatch[] = {
    R"~($p = Start-Process -FilePath $exe -PassThru; $null = $p.Handle; $t = 0)~",
    R"~(while ($applied -and (Test-Path -LiteralPath $old) -and -not $p.HasExited -and $t -lt 1200) { Start-Sleep -Milliseconds 100; $t++ })~",
    R"~(if ($applied -and (Test-Path -LiteralPath $old) -and $p.HasExited -and $p.ExitCode -ne 0) { Move-Folder $dest $work; Move-Folder $old $dest; Remove-Item -LiteralPath $work -Recurse -Force; Add-Content -LiteralPath ($zip + ".log") -Value ("" + (Get-Date) + " the new version did not start; the previous one is back"); Start-Process -FilePath $exe })~",
};

const char* const shellSteps[] = {
    R"~(old="$dest.update-old"; hold="$dest.update-swap"; name=${exe##*/})~",
    // Swaps folders $2 and $3 with the program in $1: one rename exchange, or where the file
    // system cannot exchange, three renames through $hold.
    R"~(swap() { "$1/$name" --exchange-folders "$2" "$3" 2>/dev/null && return 0; mv -- "$3" "$hold" || return 1; mv -- "$2" "$3" || { mv -- "$hold" "$3"; return 1; }; mv -- "$hold" "$2"; })~",
    R"~(starts() { timeout 60 "$1/$name" --check-install >/dev/null 2>&1; })~",
    "apply() {",
    // A three-rename swap cut short left the install under $hold: it goes back first.
    R"~(  [ -e "$dest" ] || [ ! -d "$hold" ] || mv -- "$hold" "$dest" || return 1)~",
    R"~(  rm -rf -- "$work" "$hold" || { echo "cannot clear $work"; return 1; })~",
    R"~(  size=$(wc -c < "$zip") || { echo "no package"; return 1; })~",
    R"~(  limit=$((size * 16)); [ "$limit" -le 2147483648 ] || limit=2147483648)~",
    // The sizes the archive states, and whether it holds links, before anything is unpacked.
    R"~(  stated=$(unzip -Zt "$zip" 2>/dev/null | sed -n 's/^[0-9]* files\{0,1\}, \([0-9]*\) bytes uncompressed.*/\1/p'))~",
    R"~(  [ -n "$stated" ] || { echo "unpack failed"; return 1; })~",
    R"~(  [ "$stated" -le "$limit" ] || { echo "the package unpacks past its size limit"; return 1; })~",
    R"~(  ! unzip -Z "$zip" 2>/dev/null | grep -q '^l' || { echo "links in the package"; return 1; })~",
    // No file may grow past the limit while it is written, whatever the archive states.
    R"~(  mkdir -p -- "$work" && (ulimit -f $((limit / 512 + 1)) && unzip -q -o "$zip" -d "$work") >/dev/null 2>&1 || { echo "unpack failed"; return 1; })~",
    R"~(  [ -z "$(find "$work" ! -type f ! -type d -print)" ] || { echo "links in the package"; return 1; })~",
    R"~(  [ "$(find "$work" -type f -printf '%s\n' | awk '{ s += $1 } END { printf "%.0f", s }')" -le "$limit" ] || { echo "the package unpacks past its size limit"; return 1; })~",
    R"~(  src=; for d in "$work"/*/; do [ -d "$d" ] && { src=${d%/}; break; }; done)~",
    R"~(  [ -n "$src" ] || { echo "empty update"; return 1; })~",
    R"~(  [ -f "$src/$name" ] && [ -x "$src/$name" ] || { echo "not a complete install"; return 1; })~",
    // The install's own files that the package lacks stay, as a mirror over it kept them.
    R"~(  (cd -- "$dest" && find . -mindepth 1 -print) | while IFS= read -r f; do [ -e "$src/$f" ] || [ -h "$src/$f" ] || cp -R -P -p -- "$dest/$f" "$src/$f" || exit 1; done || { echo "copy failed"; return 1; })~",
    R"~(  starts "$src" || { echo "the new version does not start"; return 1; })~",
    R"~(  swap "$dest" "$src" "$dest" || { echo "cannot swap the new version in"; return 1; })~",
    R"~(  rm -rf -- "$old" && mv -- "$src" "$old" || { echo "cannot keep the previous version"; return 1; })~",
    R"~(  starts "$dest" || { swap "$old" "$old" "$dest" && rm -rf -- "$old"; echo "the new version does not start; the previous one is back"; return 1; })~",
    R"~(  rm -rf -- "$work"; rm -f -- "$zip")~",
    "}",
    R"~(applied=; if error=$(apply); then applied=1; else printf '%s %s\n' "$(date)" "${error:-update failed}" >> "$zip.log"; fi)~",
};

const char* const shellRestart[] = {
    R"~("$exe" >/dev/null 2>&1 & pid=$!)~",
    // A process that has ended but was not waited for yet shows as a zombie ("Z").
    R"~(running() { [ -r "/proc/$pid/stat" ] && ! grep -q ') Z ' "/proc/$pid/stat"; })~",
    R"~(i=0; while [ -n "$applied" ] && [ -d "$old" ] && running && [ $i -lt 1200 ]; do sleep 0.1; i=$((i + 1)); done)~",
    R"~(if [ -n "$applied" ] && [ -d "$old" ] && ! running && ! wait "$pid"; then swap "$old" "$old" "$dest" && rm -rf -- "$old" && printf '%s %s\n' "$(date)" "the new version did not start; the previous one is back" >> "$zip.log"; "$exe" >/dev/null 2>&1 & fi)~",
};

template <std::size_t N> void append(QStringList& lines, const char* const (&steps)[N]) {
    for (const char* step : steps)
        lines.append(QString::fromUtf8(step));
}

} // namespace

QString olvaApplyScript(const QString& install, const QString& program, qint64 processId,
                        bool restart, const QString& work, const QString& package) {
    QStringList lines = {
        QStringLiteral("$zip = ") + powerShellQuoted(package) + QStringLiteral("; $work = ") +
            powerShellQuoted(work) + QStringLiteral("; $dest = ") + powerShellQuoted(install) +
            QStringLiteral("; $exe = ") + powerShellQuoted(program),
        QStringLiteral("Wait-Process -Id %1 -Timeout 120 -ErrorAction SilentlyContinue")
            .arg(processId),
        QStringLiteral("Start-Sleep -Milliseconds 700"),
    };
    append(lines, powerShellSteps);
    if (restart)
        append(lines, powerShellRestartWatch);
    QString script;
    for (const QString& line : lines)
        script += line + QStringLiteral("\r\n");
    return script;
}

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
    };
    append(lines, shellSteps);
    if (restart)
        append(lines, shellRestart);
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace keywell
