/*
 * The single _finished flag is shared by all three finishing calls: the first call that accepts
 * anything sets it, and every later call returns nothing.
 */
#include "scanner/scan_finisher.h"

namespace keywell {

std::optional<QString> ScanFinisher::finish(const QString& text) {
    if (_finished)
        return std::nullopt;
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    _finished = true;
    return trimmed;
}

std::optional<QString> ScanFinisher::finishWithFirst(const QStringList& texts) {
    // Goes through finish, so blank texts are skipped and the first text that is not blank after
    // trimming wins.
    for (const QString& text : texts)
        if (auto done = finish(text))
            return done;
    return std::nullopt;
}

QStringList ScanFinisher::finishWithAll(const QStringList& texts) {
    if (_finished)
        return {};
    QStringList kept;
    for (const QString& text : texts) {
        // Duplicates are judged after trimming, so " a" and "a" count as one text.
        QString trimmed = text.trimmed();
        if (!trimmed.isEmpty() && !kept.contains(trimmed))
            kept.append(std::move(trimmed));
    }
    // Set only when something was kept, so a list of blank texts leaves the scan open.
    _finished = !kept.isEmpty();
    return kept;
}

} // namespace keywell
