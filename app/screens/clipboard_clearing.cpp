/*
 * Keeps one process-wide record of the last code copied. copyWithClearing writes that record and
 * arms a single-shot timer on the application object. Both the timer and clearCopiedCode go
 * through clearIfStillThere, which blanks the clipboard only if it still holds that exact code.
 */
#include "clipboard_clearing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace keywell {

namespace {

// The last code copied, while it may still be on the clipboard.
QString& lastCopied() {
    static QString code;
    return code;
}

void clearIfStillThere(const QString& code) {
    QClipboard* board = QGuiApplication::clipboard();
    // An empty code never clears anything. So clearCopiedCode, called after the record was already
    // dropped, leaves the clipboard alone.
    if (board != nullptr && !code.isEmpty() && board->text(QClipboard::Clipboard) == code)
        board->setText(QString(), QClipboard::Clipboard);
    // The record is dropped only when it names this code. An older timer that fires after a newer
    // copy leaves the newer record in place.
    if (lastCopied() == code)
        lastCopied().clear();
}

} // namespace

void clearCopiedCode() {
    clearIfStillThere(lastCopied());
}

bool copyWithClearing(const QString& code, int clearAfterMs) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(code, QClipboard::Clipboard);
    // Reading the text back checks that the clipboard took it. On a mismatch no record is kept and
    // no timer is armed.
    if (clipboard->text(QClipboard::Clipboard) != code)
        return false;
    lastCopied() = code;
    // The lambda holds its own copy of the code, so each copy's timer compares against the code it
    // put there.
    QTimer::singleShot(clearAfterMs, qApp, [code] { clearIfStillThere(code); });
    return true;
}

} // namespace keywell
