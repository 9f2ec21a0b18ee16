#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace keywell {

// The one dispatcher for any scanned, pasted or linked text: a setup link is added to the vault,
// a migration link's accounts are imported, a pairing link pairs with the sign-in service, and
// anything else is "not a sign-in code". Shows its own message while `context` is still shown;
// true when something was added or paired.
QCoro::Task<bool> handleCode(QWidget* context, Services services, QString text);

} // namespace keywell
