#include "platform/service_address.h"

#include "engine/loopback_host.h"

#include <QUrl>

#ifndef KEYWELL_SERVICE_URL
#error "KEYWELL_SERVICE_URL must be defined by the build"
#endif

namespace keywell {

namespace {

// An address from the environment: https, or plain http to this machine only, as for every
// other address the app talks to.
bool serviceAddressAllowed(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty() || url.hasQuery() ||
        url.hasFragment() || (!url.path().isEmpty() && url.path() != "/"))
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    return url.host() == QLatin1String("localhost") || isLoopbackHost(url.host());
}

} // namespace

QString serviceBaseUrlFrom(const QString& fromEnvironment) {
    QString chosen = QStringLiteral(KEYWELL_SERVICE_URL);
    if (!fromEnvironment.isEmpty()) {
        if (serviceAddressAllowed(QUrl(fromEnvironment, QUrl::StrictMode)))
            chosen = fromEnvironment;
        else
            qWarning("KEYWELL_SERVICE_URL is ignored: an https address, or http to this machine, "
                     "is needed");
    }
    while (chosen.endsWith(QLatin1Char('/')))
        chosen.chop(1);
    return chosen;
}

QString serviceBaseUrl() {
    // Read once: the warning about an unusable address is given once per run.
    static const QString base = serviceBaseUrlFrom(qEnvironmentVariable("KEYWELL_SERVICE_URL"));
    return base;
}

} // namespace keywell
