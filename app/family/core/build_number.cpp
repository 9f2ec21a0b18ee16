/*
 * Turns the build-time constants KEYWELL_OLVA_BUILD and KEYWELL_APP_VERSION into the release's
 * build number and version text. It also turns a build number back into a display date; the build
 * stops at the #error lines if either constant is not defined.
 */
#include "family/core/build_number.h"

#include <QDateTime>
#include <QTimeZone>

#ifndef KEYWELL_OLVA_BUILD
#error "KEYWELL_OLVA_BUILD must be defined by the build"
#endif
#ifndef KEYWELL_APP_VERSION
#error "KEYWELL_APP_VERSION must be defined by the build"
#endif

namespace keywell {

const qint64 olvaBuild = KEYWELL_OLVA_BUILD;

QString appVersion() {
    return QStringLiteral(KEYWELL_APP_VERSION);
}

QString olvaBuildDate(qint64 build) {
    constexpr qint64 indiaOffsetMinutes = 330;
    const QDateTime epoch(QDate(2026, 1, 1), QTime(0, 0), QTimeZone::utc());
    // Adding 330 minutes reads the UTC moment at UTC+05:30. For example, build 1110 is 1 January
    // 18:30 UTC, and 1110 + 330 = 1440 minutes is one whole day, so the date shown is 02-01-2026.
    const QDate date = epoch.addSecs((build + indiaOffsetMinutes) * 60).date();
    return QStringLiteral("%1-%2-%3")
        .arg(date.day(), 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.year());
}

} // namespace keywell
