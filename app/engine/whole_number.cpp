/*
 * Checks the sign and digits by hand, then leaves the range check to toLongLong.
 */
#include "engine/whole_number.h"

#include <QString>

namespace keywell {

std::optional<qint64> wholeNumber(QStringView text) {
    const qsizetype start = text.startsWith(u'+') || text.startsWith(u'-') ? 1 : 0;
    // A lone sign or an empty text has no digits and gives none.
    if (start == text.size())
        return std::nullopt;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text[i] < u'0' || text[i] > u'9')
            return std::nullopt;
    bool ok = false;
    // toLongLong takes a minus sign but no plus sign.
    const qint64 value = text.mid(text.startsWith(u'+') ? 1 : 0).toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace keywell
