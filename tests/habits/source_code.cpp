/*
 * Returns a copy of the source in which line comments, block comments, raw strings, and string and
 * character literals are turned into spaces, with every line break kept so offsets and line counts
 * still match the source. One index walks the text, and each literal or comment it finds is
 * blanked and skipped as a whole.
 */
#include "source_code.h"

namespace habits {

QString codeOnly(const QString& source) {
    QString out = source;
    const qsizetype n = source.size();
    // Line breaks are left alone so the line numbers counted on the result stay right.
    auto blank = [&](qsizetype from, qsizetype to) {
        for (qsizetype k = from; k < to && k < n; ++k)
            if (out[k] != QLatin1Char('\n'))
                out[k] = QLatin1Char(' ');
    };
    qsizetype i = 0;
    while (i < n) {
        const QChar c = source[i];
        const QChar next = i + 1 < n ? source[i + 1] : QChar();
        if (c == QLatin1Char('/') && next == QLatin1Char('/')) {
            const qsizetype end = source.indexOf(QLatin1Char('\n'), i);
            blank(i, end < 0 ? n : end);
            i = end < 0 ? n : end;
        } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
            const qsizetype end = source.indexOf(QStringLiteral("*/"), i + 2);
            blank(i, end < 0 ? n : end + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('R') && next == QLatin1Char('"') &&
                   (i == 0 || !(source[i - 1].isLetterOrNumber() || source[i - 1] == '_'))) {
            const qsizetype open = source.indexOf(QLatin1Char('('), i + 2);
            // For R"x(...)x" the delimiter is "x" and the closing text is )x".
            const QString delimiter = source.mid(i + 2, open - i - 2);
            const QString close = QLatin1Char(')') + delimiter + QLatin1Char('"');
            const qsizetype end = source.indexOf(close, open);
            blank(i, end < 0 ? n : end + close.size());
            i = end < 0 ? n : end + close.size();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            // A quote between two digits is a digit separator (1'700'000), not a literal.
            if (c == QLatin1Char('\'') && i > 0 && source[i - 1].isLetterOrNumber() &&
                next.isLetterOrNumber()) {
                // Walks back over the whole token: 1'700 starts with a digit, so its quote is
                // skipped as a separator.
                qsizetype start = i - 1;
                while (start > 0 && (source[start - 1].isLetterOrNumber() ||
                                     source[start - 1] == QLatin1Char('\'')))
                    --start;
                if (source[start].isDigit()) {
                    ++i;
                    continue;
                }
            }
            qsizetype k = i + 1;
            while (k < n && source[k] != c && source[k] != QLatin1Char('\n'))
                k += source[k] == QLatin1Char('\\') ? 2 : 1;
            blank(i, k + 1);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

} // namespace habits
