/*
 * Turns an otpauth setup link into an account: parseLinkUri splits it, queryParameters decodes the
 * query, the path gives the label, and accountProblem checks the result before any id is drawn.
 * The link's type comes from its host part.
 */
#include "engine/otpauth_link.h"

#include "engine/base32.h"
#include "engine/hotp.h"
#include "engine/link_uri.h"
#include "engine/new_id.h"
#include "engine/whole_number.h"

namespace keywell {

namespace {

// The parameter as a whole number; absent when missing or not one.
std::optional<qint64> wholeParameter(const QHash<QString, QString>& parameters, const char* key) {
    const auto it = parameters.constFind(QLatin1String(key));
    if (it == parameters.constEnd())
        return std::nullopt;
    return wholeNumber(QStringView(*it));
}

} // namespace

OtpAuthReading readOtpAuth(const QString& text, AccountIdChoice id) {
    const std::optional<LinkUri> uri = parseLinkUri(text.trimmed());
    if (!uri || uri->scheme != QLatin1String("otpauth"))
        return {};
    QString type = uri->host.toLower();
    if (type != QLatin1String("totp") && type != QLatin1String("hotp") &&
        type != QLatin1String("steam"))
        return {};
    const auto parameters = queryParameters(uri->query);
    if (!parameters)
        return {};
    const QString secret = normalizeSecret(parameters->value(QStringLiteral("secret")));
    if (!validSecret(secret))
        return {};
    // mid of the bool skips one character only when the path starts with "/"; plusIsSpace is off
    // because a "+" in the path stays a "+".
    const auto label = percentDecode(QStringView(uri->path).mid(uri->path.startsWith(u'/')),
                                     /*plusIsSpace=*/false);
    if (!label)
        return {};
    // Some apps mark a Steam account as a time-based link with an "encoder" parameter.
    if (type == QLatin1String("totp") &&
        parameters->value(QStringLiteral("encoder"))
                .compare(QLatin1String("steam"), Qt::CaseInsensitive) == 0)
        type = QStringLiteral("steam");
    const bool steam = type == QLatin1String("steam");

    OtpAccount account;
    account.issuer = parameters->value(QStringLiteral("issuer"));
    account.label = *label;
    // Only the first colon splits: "Example:alice:x" gives issuer "Example" (unless an issuer
    // parameter is set) and label "alice:x".
    const qsizetype colon = label->indexOf(u':');
    if (colon >= 0) {
        if (account.issuer.isEmpty())
            account.issuer = label->left(colon);
        account.label = label->mid(colon + 1);
    }
    account.issuer = account.issuer.trimmed();
    account.label = account.label.trimmed();
    account.secret = secret;
    const auto algorithm = parameters->constFind(QStringLiteral("algorithm"));
    // "sha-256" becomes "SHA256"; without the parameter the account keeps its default algorithm.
    if (algorithm != parameters->constEnd())
        account.algorithm = algorithm->toUpper().remove(u'-');
    if (steam) {
        // Steam's codes have five characters whatever the link says.
        account.digits = kSteamCodeLength;
    } else {
        // Outside int's range is as unusable as any other count beyond the limits.
        const qint64 digits = wholeParameter(*parameters, "digits").value_or(6);
        // Negative or too-large counts become 0, so a 64-bit value never reaches the int cast.
        account.digits = digits < 0 || digits > kMostDigits ? 0 : static_cast<int>(digits);
    }
    account.period = wholeParameter(*parameters, "period").value_or(30);
    account.type = type;
    account.counter = wholeParameter(*parameters, "counter").value_or(0);
    // A refused account is not returned, only the reason.
    const AccountProblem problem = accountProblem(account);
    if (problem != AccountProblem::None)
        return {std::nullopt, problem};
    // The id is drawn last, so a refused link costs no random bytes.
    if (id == AccountIdChoice::Fresh)
        account.id = newId();
    return {std::move(account), AccountProblem::None};
}

// Drops the problem: a refused link and a text that is no link both give none.
std::optional<OtpAccount> parseOtpAuth(const QString& text, AccountIdChoice id) {
    return readOtpAuth(text, id).account;
}

} // namespace keywell
