#pragma once

#include <QStringList>
#include <optional>

namespace keywell {

// The scanner's finishing rule: the first text that is not empty after trimming finishes the
// scan; that text (trimmed) is the scanner's one result and everything offered later is ignored,
// so a burst of camera detections or a double press of "Use" is handled once.
class ScanFinisher {
public:
    // A typed or pasted text. Gives the trimmed text when it finishes the scan.
    std::optional<QString> finish(const QString& text);
    // One detection: the first code in order whose text is not empty finishes the scan.
    std::optional<QString> finishWithFirst(const QStringList& texts);
    // Several codes handed on together (the batches of a migration export found on the screen):
    // every distinct non-empty trimmed text, in order; empty when already finished or none.
    QStringList finishWithAll(const QStringList& texts);

    bool finished() const { return _finished; }

private:
    bool _finished = false;
};

} // namespace keywell
