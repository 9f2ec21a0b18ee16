/*
 * Formats milliseconds since the epoch as an HTTP date in UTC with fixed English day and month
 * names, built by hand so the machine's locale cannot change it.
 */
#include "service/http_date_format.h"

#include <QDateTime>
#include <QTimeZone>

namespace keywell::service {

QByteArray formatHttpDate(qint64 millisSinceEpoch) {
    static const char* const weekdays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime time = QDateTime::fromMSecsSinceEpoch(millisSinceEpoch, QTimeZone::utc());
    const QDate date = time.date();
    const QTime clock = time.time();
    // QLocale and QDateTime::toString would follow the machine's language; the header may not.
    return QByteArray(weekdays[date.dayOfWeek() - 1]) + ", " +
           QByteArray::number(date.day()).rightJustified(2, '0') + ' ' + months[date.month() - 1] +
           ' ' + QByteArray::number(date.year()).rightJustified(4, '0') + ' ' +
           QByteArray::number(clock.hour()).rightJustified(2, '0') + ':' +
           QByteArray::number(clock.minute()).rightJustified(2, '0') + ':' +
           QByteArray::number(clock.second()).rightJustified(2, '0') + " GMT";
}

} // namespace keywell::service
