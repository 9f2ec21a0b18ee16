#include "clipboard_clearing.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QTimer>

namespace keywell {

bool copyWithClearing(const QString& code, int clearAfterMs) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard == nullptr)
        return false;
    clipboard->setText(code, QClipboard::Clipboard);
    if (clipboard->text(QClipboard::Clipboard) != code)
        return false;
    QTimer::singleShot(clearAfterMs, qApp, [code] {
        QClipboard* board = QGuiApplication::clipboard();
        if (board != nullptr && board->text(QClipboard::Clipboard) == code)
            board->setText(QString(), QClipboard::Clipboard);
    });
    return true;
}

} // namespace keywell
