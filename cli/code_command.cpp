// keywell-cli code [--at UNIX_SECONDS] LINK...: the current code of each setup link.
#include "command.h"
#include "engine/account_code.h"
#include "engine/now_seconds.h"
#include "engine/otpauth_link.h"
#include "engine/whole_number.h"
#include "output.h"

#include <optional>

namespace keywell::cli {

namespace {

const QString kName = QStringLiteral("code");

int run(const QStringList& arguments) {
    std::optional<qint64> at;
    QStringList links;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        // A lone "-" and every argument after "--" count as links, so a link that starts with "-"
        // can still be given after "--".
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-")) {
            links.append(argument);
        } else if (argument == QLatin1String("--")) {
            optionsEnded = true;
        } else if (argument == QLatin1String("--at") || argument.startsWith(u"--at=")) {
            QString value;
            if (argument == QLatin1String("--at")) {
                // The pre-increment takes the next argument as the value; if "--at" is the last
                // argument, that is a usage error and nothing is read past the end.
                if (++i == arguments.size())
                    return usageError(kName, QStringLiteral("--at needs a value"));
                value = arguments[i];
            } else {
                // mid(5) drops the five characters of "--at=", so "--at=90" gives "90". An empty
                // or non-numeric value is then refused by the check below.
                value = argument.mid(5);
            }
            // A later --at replaces an earlier one; an empty result from wholeNumber means the
            // value was not a whole number.
            at = wholeNumber(value);
            if (!at)
                return usageError(kName, QStringLiteral("--at takes whole seconds since 1970 UTC"));
        } else {
            return usageError(kName,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
        }
    }
    if (links.isEmpty())
        return usageError(kName, QStringLiteral("no setup link given"));

    // The device clock: the sign-in service's clock offset belongs to the app.
    const qint64 seconds = at ? *at : nowSeconds(nullptr);
    // Each link is handled on its own. A bad link sets the status to failure, but the remaining
    // links are still printed, so a failing link gives no output line.
    int status = kExitOk;
    for (qsizetype i = 0; i < links.size(); ++i) {
        // Only the code is printed: the account needs no id.
        const OtpAuthReading link = readOtpAuth(links[i], AccountIdChoice::None);
        // The code is computed whenever the reader gave an account, but it is printed only if the
        // reader also named no problem.
        const std::optional<QString> code =
            link.account ? accountCode(*link.account, seconds) : std::nullopt;
        // A problem named by the link reader is reported ahead of a missing code, so the user sees
        // the specific reason.
        if (link.problem != AccountProblem::None) {
            // Positions count from 1: the second of three links reads "link 2 of 3".
            printError(QStringLiteral("keywell-cli code: link %1 of %2 is refused: %3")
                           .arg(i + 1)
                           .arg(links.size())
                           .arg(accountProblemText(link.problem)));
            status = kExitFailure;
            continue;
        }
        if (!code) {
            // Named by position only: the text may hold a secret.
            printError(QStringLiteral("keywell-cli code: link %1 of %2 is not a usable otpauth "
                                      "setup link")
                           .arg(i + 1)
                           .arg(links.size()));
            status = kExitFailure;
            continue;
        }
        printLine(*code);
    }
    // The status is 1 if any link failed, even when other links printed codes.
    return status;
}

} // namespace

Command codeCommand() {
    return Command{
        kName, QStringLiteral("print the current code of otpauth setup links"),
        QStringLiteral(
            "Usage: keywell-cli code [--at UNIX_SECONDS] LINK...\n"
            "\n"
            "Prints the code of each otpauth:// setup link on a line of its own: a time-based\n"
            "link at the given time (default: now, by this device's clock), a counter-based\n"
            "link at the counter it carries.\n"
            "\n"
            "Options:\n"
            "  --at UNIX_SECONDS  compute time-based codes at this time (seconds since 1970 UTC)\n"
            "  --help             show this help\n"
            "\n"
            "Exit status: 0 when every link gave a code; 1 when a link is not a usable setup\n"
            "link (reported on standard error by its position); 2 on a usage error."),
        run};
}

} // namespace keywell::cli
