// keywell-cli parse TEXT...: the accounts that setup and migration links hold.
#include "account_files.h"
#include "command.h"
#include "engine/google_migration.h"
#include "engine/otpauth_link.h"
#include "output.h"

namespace keywell::cli {

namespace {

const QString kName = QStringLiteral("parse");

int run(const QStringList& arguments) {
    QStringList texts;
    bool optionsEnded = false;
    // A range loop is enough here because no option takes a value.
    for (const QString& argument : arguments) {
        if (optionsEnded || !argument.startsWith(u'-') || argument == QLatin1String("-"))
            texts.append(argument);
        else if (argument == QLatin1String("--"))
            optionsEnded = true;
        else
            return usageError(kName,
                              QStringLiteral("unknown option '%1'").arg(optionName(argument)));
    }
    if (texts.isEmpty())
        return usageError(kName, QStringLiteral("no text given"));

    int status = kExitOk;
    for (qsizetype i = 0; i < texts.size(); ++i) {
        std::vector<OtpAccount> accounts;
        // The default id choice is used here, unlike the code command's AccountIdChoice::None,
        // since the printed stored form carries an id.
        OtpAuthReading link = readOtpAuth(texts[i]);
        // The text is tried as a migration link only when it is not an otpauth account and the
        // link reader named no problem.
        if (link.account)
            accounts.push_back(std::move(*link.account));
        else if (link.problem == AccountProblem::None)
            accounts = parseGoogleMigration(texts[i]);
        // A named problem refuses the text whichever branch ran, before any account is printed.
        if (link.problem != AccountProblem::None) {
            printError(QStringLiteral("keywell-cli parse: text %1 of %2 is refused: %3")
                           .arg(i + 1)
                           .arg(texts.size())
                           .arg(accountProblemText(link.problem)));
            status = kExitFailure;
            continue;
        }
        // No accounts covers both a text that neither reader accepts and a migration link that
        // holds none.
        if (accounts.empty()) {
            // Named by position only: the text may hold a secret.
            printError(QStringLiteral("keywell-cli parse: text %1 of %2 is neither a usable "
                                      "otpauth setup link nor a migration link with accounts")
                           .arg(i + 1)
                           .arg(texts.size()));
            status = kExitFailure;
            continue;
        }
        // A migration link can give several accounts, one JSON line each.
        for (const OtpAccount& account : accounts)
            printAccount(account);
    }
    // The status is 1 if any text failed, even when others printed accounts.
    return status;
}

} // namespace

Command parseCommand() {
    return Command{
        kName, QStringLiteral("print the accounts of setup and migration links as JSON"),
        QStringLiteral(
            "Usage: keywell-cli parse TEXT...\n"
            "\n"
            "Reads each TEXT as an otpauth:// setup link or an otpauth-migration:// link (the\n"
            "export of Google Authenticator) and prints every account it holds as one compact\n"
            "JSON object per line, in the stored form:\n"
            "  "
            "{\"id\",\"issuer\",\"label\",\"secret\",\"algorithm\",\"digits\",\"period\",\"type\","
            "\"counter\"}\n"
            "The output contains the secrets: treat it like the links themselves.\n"
            "\n"
            "Options:\n"
            "  --help  show this help\n"
            "\n"
            "Exit status: 0 when every text gave accounts; 1 when a text gave none (reported on\n"
            "standard error by its position); 2 on a usage error."),
        run};
}

} // namespace keywell::cli
