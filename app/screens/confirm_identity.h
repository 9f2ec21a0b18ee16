#pragma once

#include "screens/services.h"

#include <QCoroTask>

class QWidget;

namespace keywell {

// The identity check before a PIN change, the erase switch and a backup export: true without a
// PIN; with biometric unlock on, the verifier alone may pass it; otherwise a dialog with the
// keypad, where the sixth digit decides at once. A wrong PIN counts like one on the lock screen,
// and an erase reached here also empties the accounts and pairings held in memory.
QCoro::Task<bool> confirmIdentity(QWidget* context, Services services);

} // namespace keywell
