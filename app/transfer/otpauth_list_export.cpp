// Setup links for other apps and for a QR code on screen. Every part is percent-encoded as UTF-8
// (only RFC 3986's unreserved characters stay as they are), so ":", "&", "?", "#", "+" and
// spaces in a name survive any reader.
#include "transfer/export_file.h"

#include <QUrl>

namespace keywell::transfer {

namespace {

QString encoded(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

} // namespace

QString otpauthLink(const OtpAccount& account) {
    const bool hotp = account.type == QLatin1String("hotp");
    const bool steam = account.type == QLatin1String("steam");
    // Readers split the decoded label at its first ":" into issuer and name. An issuer that has
    // a ":" itself travels in the parameter only, and a leading ":" keeps a name's own ":" in
    // the name when there is no issuer before it.
    QString label;
    if (!account.issuer.isEmpty() && !account.issuer.contains(u':'))
        label = encoded(account.issuer) + u':' + encoded(account.label);
    else if (!account.issuer.isEmpty() || account.label.contains(u':'))
        label = u':' + encoded(account.label);
    else
        label = encoded(account.label);
    QString link = QStringLiteral("otpauth://%1/%2?secret=%3")
                       .arg(hotp    ? QStringLiteral("hotp")
                            : steam ? QStringLiteral("steam")
                                    : QStringLiteral("totp"),
                            label, account.secret);
    if (!account.issuer.isEmpty())
        link += QStringLiteral("&issuer=") + encoded(account.issuer);
    link += QStringLiteral("&algorithm=%1&digits=%2&period=%3")
                .arg(account.algorithm)
                .arg(account.digits)
                .arg(account.period);
    if (hotp)
        link += QStringLiteral("&counter=%1").arg(account.counter);
    return link;
}

QByteArray writeOtpauthList(const std::vector<OtpAccount>& accounts) {
    QByteArray text;
    for (const OtpAccount& account : accounts) {
        text += otpauthLink(account).toLatin1();
        text += '\n';
    }
    return text;
}

} // namespace keywell::transfer
