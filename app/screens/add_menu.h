#pragma once

#include "screens/services.h"

#include <QCoroTask>

class QWidget;

namespace keywell {

// The add menu: a sheet with "Scan a QR code", "Enter a setup key", "Import from Google
// Authenticator" and "Pair for one-tap sign-in". The three scanning entries open the same scanner
// and hand what one reading found to handleCodes (one operation and one message, however many
// codes it held); the key entry opens the key form. Returns when the chosen action has finished.
QCoro::Task<void> showAddMenu(QWidget* context, Services services);

} // namespace keywell
