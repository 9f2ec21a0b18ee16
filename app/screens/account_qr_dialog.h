#pragma once

#include <QCoroTask>
#include <QString>

class QWidget;

namespace keywell {

struct OtpAccount;

// One account's setup link as a QR code on screen, to move the account to a phone: the code, the
// account's name (`name`, plain text) and "Close"; Escape or a click beside it closes it too.
// The link exists only in the picture while the dialog is open: it is never logged or saved.
// Completes when the dialog has closed. The caller asks for the identity check first.
QCoro::Task<void> showAccountQr(QWidget* context, OtpAccount account, QString name);

} // namespace keywell
