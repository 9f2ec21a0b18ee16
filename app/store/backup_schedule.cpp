/*
 * Names automatic backups by their UTC second and reads the time back from the name, so a folder
 * listing alone tells which files are automatic backups and how old each is; backupsToThin walks
 * them newest first, remembering which weeks and months already have a kept backup.
 */
#include "store/backup_schedule.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>

namespace keywell {

namespace {

constexpr int keepNewest = 10;
constexpr qint64 daySeconds = 24 * 60 * 60;
constexpr qint64 keepAllDays = 7;
constexpr qint64 weeklyDays = 61; // about two months

} // namespace

QString automaticBackupName(const QDateTime& when) {
    return QStringLiteral("olva-authenticator-%1.oab")
        .arg(when.toUTC().toString(QStringLiteral("yyyyMMdd-HHmmss")));
}

std::optional<QDateTime> automaticBackupTime(const QString& fileName) {
    static const QRegularExpression pattern(
        QStringLiteral(R"(^olva-authenticator-(\d{8}-\d{6})\.oab$)"));
    const QRegularExpressionMatch match = pattern.match(fileName);
    if (!match.hasMatch())
        return std::nullopt;
    QDateTime when = QDateTime::fromString(match.captured(1), QStringLiteral("yyyyMMdd-HHmmss"));
    // An impossible date such as month 13 matches the pattern but fails here.
    if (!when.isValid())
        return std::nullopt;
    // fromString reads the digits as local time; setTimeSpec keeps the same fields and relabels
    // them UTC, matching how the name was written.
    when.setTimeSpec(Qt::UTC);
    return when;
}

QStringList backupsToThin(const QStringList& fileNames, const QDateTime& now) {
    struct Dated {
        QString name;
        QDateTime when;
    };
    QList<Dated> backups;
    for (const QString& name : fileNames)
        if (const std::optional<QDateTime> when = automaticBackupTime(name))
            backups.append({name, *when});
    // Newest first, so the first one met in a week or a month is the one kept there.
    std::sort(backups.begin(), backups.end(),
              [](const Dated& a, const Dated& b) { return a.when > b.when; });

    QSet<qint64> weeksKept;
    QSet<int> monthsKept;
    QStringList thinned;
    for (qsizetype i = 0; i < backups.size(); ++i) {
        const Dated& backup = backups[i];
        // A backup from the future (a clock set back since) counts as new.
        const qint64 ageSeconds = std::max<qint64>(0, backup.when.secsTo(now));
        const bool newest = i < keepNewest;
        bool keep = true;
        if (ageSeconds >= weeklyDays * daySeconds) {
            const QDate date = backup.when.date();
            const int month = date.year() * 12 + date.month();
            // A newest-ten backup still claims its month, so any older one in that month goes; for
            // example, a backup 70 days old is past 61 days and is judged here.
            keep = newest || !monthsKept.contains(month);
            if (keep)
                monthsKept.insert(month);
        } else if (ageSeconds >= keepAllDays * daySeconds) {
            // Weeks count back from now, not by the calendar: 7 to just under 14 days old is week
            // 1.
            const qint64 week = ageSeconds / (7 * daySeconds);
            keep = newest || !weeksKept.contains(week);
            if (keep)
                weeksKept.insert(week);
        }
        if (!keep)
            thinned.append(backup.name);
    }
    return thinned;
}

} // namespace keywell
