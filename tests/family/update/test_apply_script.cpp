/*
 * Checks the text of the update scripts generated for Windows PowerShell and for POSIX sh. Every
 * path is placed in single quotes with its own quotes escaped: doubled for PowerShell, and closed,
 * backslash-escaped and reopened for sh. Because of this, dollar signs, $(...) and backticks stay
 * literal. Asking for a restart only appends to a script, so the text without a restart is an
 * exact prefix of the text with one.
 */
#include "family/update/apply_script.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace keywell {
namespace {

TEST(OlvaApplyScript, PowerShellKeepsItsFormatQuotesEveryPathAndRestartsOnlyWhenAsked) {
    // The path holds a single quote, so the test can show it doubled in every quoted path.
    const QString temp = QStringLiteral("C:\\Users\\o'brien\\AppData\\Local\\Temp\\olva_updates");
    const auto script = [&](bool restart) {
        return olvaApplyScript(
            QStringLiteral("C:\\Users\\o'brien\\AppData\\Local\\TAVERO Authenticator"),
            QStringLiteral("C:\\Users\\o'brien\\AppData\\Local\\TAVERO Authenticator\\keywell.exe"),
            4242, restart,
            QStringLiteral("C:\\Users\\o'brien\\AppData\\Local\\TAVERO Authenticator.update-new"),
            temp + QStringLiteral("\\authenticator-2.zip"));
    };
    // Both restart settings must keep the same prefix, line endings, quoting and steps.
    for (const bool restart : {false, true}) {
        SCOPED_TRACE(restart);
        const QString text = script(restart);
        // The first line sets four variables. The script then waits up to 120 seconds for process
        // 4242 to end and pauses 700 ms before touching any files.
        EXPECT_TRUE(text.startsWith(QStringLiteral(
            "$zip = "
            "'C:\\Users\\o''brien\\AppData\\Local\\Temp\\olva_updates\\authenticator-2.zip'; "
            "$work = 'C:\\Users\\o''brien\\AppData\\Local\\TAVERO Authenticator.update-new'; "
            "$dest = 'C:\\Users\\o''brien\\AppData\\Local\\TAVERO Authenticator'; "
            "$exe = 'C:\\Users\\o''brien\\AppData\\Local\\TAVERO Authenticator\\keywell.exe'\r\n"
            "Wait-Process -Id 4242 -Timeout 120 -ErrorAction SilentlyContinue\r\n"
            "Start-Sleep -Milliseconds 700\r\n")));
        // Every line ends in CR LF, and no path stands outside its quotes.
        EXPECT_TRUE(text.endsWith(QStringLiteral("\r\n")));
        // Matches any line feed that has no carriage return before it.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
        // The name with the single quote appears only in its doubled form.
        EXPECT_EQ(text.count(QStringLiteral("o'brien")), 0);
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // Removing the work folder and the zip runs inside a try block, and any error it raises is
        // appended to a log named after the zip.
        for (const char* kept : {"try {",
                                 "  Remove-Item -LiteralPath $work -Recurse -Force; Remove-Item "
                                 "-LiteralPath $zip -Force",
                                 "} catch { Add-Content -LiteralPath ($zip + \".log\") -Value "
                                 "(\"\" + (Get-Date) + \" \" + "
                                 "$_) }"})
            EXPECT_TRUE(lines.contains(QString::fromUtf8(kept))) << kept;
        // Checked before it is swapped in; swapped by renames; no copy over the install.
        EXPECT_TRUE(text.contains(QStringLiteral("-Attributes ReparsePoint")));
        EXPECT_TRUE(text.contains(QStringLiteral("'--check-install'")));
        EXPECT_TRUE(text.contains(QStringLiteral("Move-Folder $new $dest")));
        EXPECT_FALSE(text.contains(QStringLiteral("robocopy $src.FullName $dest")));
        // Only the restart script starts the installed executable.
        EXPECT_EQ(text.contains(QStringLiteral("Start-Process -FilePath $exe -PassThru")), restart);
    }
    EXPECT_TRUE(script(true).startsWith(script(false)));
}

TEST(OlvaApplyScript, ShellTextQuotesEveryPathSoNothingInItIsRun) {
    const QString script = olvaApplyShellScript(
        QStringLiteral("/opt/it's $(here)"), QStringLiteral("/opt/it's $(here)/keywell"), 7, false,
        QStringLiteral("/c/w`x`"), QStringLiteral("/c/a\"b.zip"));
    // The quote in the install path becomes '\'' and $(here) stays inside quotes, so the shell
    // never runs it. The backticks and the double quote need no escaping inside single quotes.
    EXPECT_TRUE(script.startsWith(
        QStringLiteral("#!/bin/sh\nzip='/c/a\"b.zip'; work='/c/w`x`'; dest='/opt/it'\\''s "
                       "$(here)'; exe='/opt/it'\\''s $(here)/keywell'\n")));
    // kill -0 7 tests whether process 7 still exists without sending it a signal.
    EXPECT_TRUE(script.contains(QStringLiteral("kill -0 7 ")));
    EXPECT_FALSE(script.contains(QStringLiteral("\"$exe\" >/dev/null")));
    // Even with empty paths, the restarting script begins with the non-restarting one and then
    // adds a background launch with its pid kept.
    const QString restarting = olvaApplyShellScript({}, {}, 7, true, {}, {});
    EXPECT_TRUE(restarting.startsWith(olvaApplyShellScript({}, {}, 7, false, {}, {})));
    EXPECT_TRUE(restarting.contains(QStringLiteral("\"$exe\" >/dev/null 2>&1 & pid=$!\n")));
}

} // namespace
} // namespace keywell
