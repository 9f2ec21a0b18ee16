#pragma once

#include <QString>

namespace keywell {

// The build number of the running release, fixed when the release is built: minutes since
// 2026-01-01 00:00 UTC, so a larger number is a newer build.
extern const qint64 olvaBuild;

// The release's version ("1.0.0"), shown beside the build number.
QString appVersion();

// The calendar date (day-month-year, day and month two digits) of the moment a build number
// names, read at UTC+05:30: 0 gives "01-01-2026", 491542 gives "08-12-2026".
QString olvaBuildDate(qint64 build);

} // namespace keywell
