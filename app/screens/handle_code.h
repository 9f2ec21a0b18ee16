#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

class QWidget;

namespace keywell {

// The one dispatcher for any scanned, pasted or linked text: a setup link is added to the vault,
// a migration link's accounts are imported, a pairing link pairs with the sign-in service, and
// anything else is "not a sign-in code". Shows its own message while `context` is still shown;
// true when something was added or paired.
QCoro::Task<bool> handleCode(QWidget* context, Services services, QString text);

// Every code of one reading (a screen or a picture can hold several) as one operation with one
// message: their accounts are added in one go, and texts that are no sign-in code are ignored
// when others were found. A single text behaves exactly as handleCode.
QCoro::Task<bool> handleCodes(QWidget* context, Services services, QStringList texts);

} // namespace keywell
