/*
 * Pins the exact update scripts. olvaApplyScript produces PowerShell text with CRLF line ends, and
 * olvaApplyShellScript produces an sh script. Both take an install folder, a program path, a
 * process id, a restart flag, a work folder and a package path. Every path is placed in single
 * quotes so none of its characters are interpreted.
 */
#include "link/olva_apply_script.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(OlvaApplyScript, PowerShellTextIsExactWithQuotesDoubledAndRestartAsLineThirteen) {
    // Without restart the script has twelve lines. It quotes each path, doubling inner single
    // quotes, waits for process 4242, unpacks into the work folder and copies its first folder
    // over the install with robocopy. A failure is appended to a log file named after the package.
    const QString expected = QStringLiteral(
        "$zip = 'C:\\Users\\o''brien\\AppData\\Local\\Temp\\olva_updates\\authenticator-2.zip'; "
        "$work = "
        "'C:\\Users\\o''brien\\AppData\\Local\\Temp\\olva_updates\\unpacked_authenticator'; "
        "$dest = 'C:\\Program Files\\TAVERO Authenticator'; "
        "$exe = 'C:\\Program Files\\TAVERO Authenticator\\keywell.exe'\r\n"
        "Wait-Process -Id 4242 -Timeout 120 -ErrorAction SilentlyContinue\r\n"
        "Start-Sleep -Milliseconds 700\r\n"
        "try {\r\n"
        "  if (Test-Path -LiteralPath $work) { Remove-Item -LiteralPath $work -Recurse -Force }\r\n"
        "  Expand-Archive -LiteralPath $zip -DestinationPath $work -Force -ErrorAction Stop\r\n"
        "  $src = Get-ChildItem -LiteralPath $work -Directory | Select-Object -First 1\r\n"
        "  if (-not $src) { throw \"empty update\" }\r\n"
        "  robocopy $src.FullName $dest /E /R:5 /W:1 /NFL /NDL /NJH /NJS /NP | Out-Null\r\n"
        "  if ($LASTEXITCODE -ge 8) { throw \"copy failed (robocopy $LASTEXITCODE)\" }\r\n"
        "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item -LiteralPath $zip -Force\r\n"
        "} catch { Add-Content -LiteralPath ($zip + \".log\") -Value (\"\" + (Get-Date) + \" \" + "
        "$_) }\r\n");
    const QString temp = QStringLiteral("C:\\Users\\o'brien\\AppData\\Local\\Temp\\olva_updates");
    const auto script = [&](bool restart) {
        return olvaApplyScript(
            QStringLiteral("C:\\Program Files\\TAVERO Authenticator"),
            QStringLiteral("C:\\Program Files\\TAVERO Authenticator\\keywell.exe"), 4242, restart,
            temp + QStringLiteral("\\unpacked_authenticator"),
            temp + QStringLiteral("\\authenticator-2.zip"));
    };
    EXPECT_EQ(script(false), expected);
    // Counting CRLFs gives the line count: twelve without restart, and the restart adds exactly
    // one Start-Process line.
    EXPECT_EQ(script(false).count(QStringLiteral("\r\n")), 12);
    EXPECT_EQ(script(true), expected + QStringLiteral("Start-Process -FilePath $exe\r\n"));
    EXPECT_EQ(script(true).count(QStringLiteral("\r\n")), 13);
    // A newline not preceded by a carriage return would mean a bare LF line end somewhere in the
    // text.
    EXPECT_FALSE(script(true).contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

TEST(OlvaApplyScript, ShellTextQuotesEveryPathSoNothingInItIsRun) {
    // The paths carry a single quote, $(...), backticks and a double quote. Inside sh single
    // quotes only the quote itself needs handling: it is written as close quote, escaped quote,
    // reopen, so it's becomes it'\''s.
    const QString script = olvaApplyShellScript(
        QStringLiteral("/opt/it's $(here)"), QStringLiteral("/opt/it's $(here)/keywell"), 7, false,
        QStringLiteral("/c/w`x`"), QStringLiteral("/c/a\"b.zip"));
    EXPECT_TRUE(script.startsWith(
        QStringLiteral("#!/bin/sh\nzip='/c/a\"b.zip'; work='/c/w`x`'; dest='/opt/it'\\''s "
                       "$(here)'; exe='/opt/it'\\''s $(here)/keywell'\n")));
    EXPECT_TRUE(script.contains(QStringLiteral("kill -0 7 ")));
    // Without restart the script never starts the program. The restart check uses empty paths
    // because only the closing line matters.
    EXPECT_FALSE(script.contains(QStringLiteral("\"$exe\"")));
    EXPECT_TRUE(olvaApplyShellScript({}, {}, 7, true, {}, {})
                    .endsWith(QStringLiteral("\"$exe\" >/dev/null 2>&1 &\n")));
}

} // namespace
} // namespace keywell
