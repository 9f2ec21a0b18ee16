/*
 * Returns the host of server parsed strictly as a URL, or server itself otherwise.
 */
#include "screens/server_host.h"

#include <QUrl>

namespace keywell {

QString serverHost(const QString& server) {
    const QUrl url(server, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return server;
    return url.host();
}

} // namespace keywell
