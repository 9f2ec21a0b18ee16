/*
 * Keeps the first occurrence of each text, in order: [a, b, a] gives Found with [a, b], while an
 * empty list gives NoCode.
 */
#include "scanner/qr_read_result.h"

#include <QSet>

namespace keywell {

QrReadResult QrReadResult::fromTexts(const QStringList& texts) {
    QrReadResult result;
    QSet<QString> seen;
    for (const QString& text : texts) {
        if (!seen.contains(text)) {
            seen.insert(text);
            result.texts.append(text);
        }
    }
    result.status = result.texts.isEmpty() ? QrReadStatus::NoCode : QrReadStatus::Found;
    return result;
}

} // namespace keywell
