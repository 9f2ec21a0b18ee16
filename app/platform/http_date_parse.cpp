#include "platform/http_date_parse.h"

#include <QRegularExpression>

namespace keywell {

std::optional<QDateTime> HttpDateParse::tryParse(const QString& text) {
    static const QRegularExpression pattern(
        QStringLiteral(R"((\d{1,2}) (\w{3}) (\d{4}) (\d{2}):(\d{2}):(\d{2}))"));
    // Month names are case-sensitive in HTTP dates; "NOV" is not a month.
    static const QStringList months = {
        QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"), QStringLiteral("Apr"),
        QStringLiteral("May"), QStringLiteral("Jun"), QStringLiteral("Jul"), QStringLiteral("Aug"),
        QStringLiteral("Sep"), QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};

    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    const int month = months.indexOf(match.captured(2)) + 1;
    if (month == 0)
        return std::nullopt;
    const QDate date(match.captured(3).toInt(), month, match.captured(1).toInt());
    const QTime time(match.captured(4).toInt(), match.captured(5).toInt(),
                     match.captured(6).toInt());
    // Out-of-range fields ("31 Feb", "25:00:00") make an invalid date or time: no date at all.
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

} // namespace keywell
