/*
 * Stateless helpers that turn an account and a time in whole seconds into what a codes row shows.
 * They produce the grouped code text, the badge colour and letter, the countdown, the search match
 * and the cache key that ties a code to one time step.
 */
#include "code_display.h"

#include "engine/account_code.h"

#include <QTextBoundaryFinder>
#include <array>

namespace keywell {

QString groupCode(const QString& code) {
    if (code.size() == 6)
        return code.left(3) + QLatin1Char(' ') + code.mid(3);
    if (code.size() == 8)
        return code.left(4) + QLatin1Char(' ') + code.mid(4);
    return code;
}

QColor accountColor(const OtpAccount& account) {
    static constexpr std::array<QRgb, 5> palette{0xFF38BDF8, 0xFF34D399, 0xFFFFB23F, 0xFFA78BFA,
                                                 0xFFF472B6};
    quint64 sum = 0;
    // The same title always gives the same colour. For example, the title "A" sums to 65, and 65 %
    // 5 = 0 picks the first palette entry.
    for (const QChar unit : account.title())
        sum += unit.unicode();
    return QColor::fromRgba(palette[sum % palette.size()]);
}

QString slotKey(const OtpAccount& account, qint64 now) {
    const std::optional<qint64> factor = movingFactor(account, now);
    QString key;
    // The 21 extra characters cover the '|' and a signed 64-bit number, which takes at most 20
    // characters.
    key.reserve(account.id.size() + 21);
    key.append(account.id).append(QLatin1Char('|'));
    if (factor)
        key.append(QString::number(*factor));
    else
        key.append(QLatin1Char('-'));
    return key;
}

qint64 secondsLeft(const OtpAccount& account, qint64 now) {
    const qint64 period = qMax<qint64>(1, account.period);
    // A non-negative remainder also for times before the epoch.
    const qint64 into = ((now % period) + period) % period;
    // For example, now = -7 with period 30 gives into = ((-7) + 30) % 30 = 23, so 7 seconds are
    // left.
    return period - into;
}

bool matchesQuery(const OtpAccount& account, const QString& query) {
    const QString haystack = (account.issuer + QLatin1Char(' ') + account.label).toLower();
    // With SkipEmptyParts, an empty or all-space query has no words, so it matches every account.
    const QStringList words = query.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& word : words) {
        if (!haystack.contains(word))
            return false;
    }
    return true;
}

QString badgeLetter(const QString& title) {
    if (title.isEmpty())
        return QStringLiteral("?");
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
    // toNextBoundary returns the length of the first grapheme, so a letter with a combining mark
    // stays whole. A result of -1 or 0 falls back to one UTF-16 unit.
    const qsizetype end = finder.toNextBoundary();
    return title.left(end > 0 ? end : 1).toUpper();
}

} // namespace keywell
