#include "engine/loopback_host.h"

#include <QStringList>
#include <QUrl>

namespace keywell {

bool isLoopbackHost(const QString& host) {
    // QUrl writes every IPv4 form as four decimal numbers and IPv6 in its shortest form.
    QUrl url;
    url.setHost(host);
    const QString normal = url.host();
    if (normal == QLatin1String("::1"))
        return true;
    static const QString mapped = QStringLiteral("::ffff:");
    const QString v4 = normal.startsWith(mapped) ? normal.mid(mapped.size()) : normal;
    const QStringList parts = v4.split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    for (const QString& part : parts) {
        bool ok = false;
        const int value = part.toInt(&ok, 10);
        if (!ok || value < 0 || value > 255 || part != QString::number(value))
            return false;
    }
    return parts.first() == QLatin1String("127");
}

} // namespace keywell
