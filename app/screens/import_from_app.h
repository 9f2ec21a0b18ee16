#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QString>

class QWidget;

namespace keywell {

// Imports another authenticator app's export file (Aegis, 2FAS, Bitwarden ... any format the
// transfer readers know, found from the content): asks for the file's password when it is
// encrypted (a wrong one keeps the dialog open to try again), adds the accounts that are not
// already here in one save, and says "Imported N, M already there" (and how many entries were
// left out), or why nothing was imported. The file is read and decrypted off the UI thread.
// Shows its messages while `context` is still shown; true when something was added.
QCoro::Task<bool> importFromAppFile(QWidget* context, Services services, QString path);

// The same after the open dialog, for "Import from another app…".
QCoro::Task<bool> chooseAndImportFromApp(QWidget* context, Services services);

} // namespace keywell
