#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QDate>
#include <QString>

class QWidget;

namespace keywell {

namespace transfer {
enum class ExportFormat;
}

// "Export for another app…": after the identity check the user picks the file (an Aegis vault
// locked with a new password, Aegis plain JSON, or a list of otpauth:// links; the two plain ones
// only after a warning that the file holds every secret in the clear), then where to save it.
// The file is written whole and owner-only, then read back through the importer: it is reported
// exported only when it gives back every account as it is here, else it is removed and the
// failure reported. Shows its messages while `context` is still shown.
QCoro::Task<void> exportForAnotherApp(QWidget* context, Services services);

// The proposed name: "olva-authenticator-" + the format's name + "-YYYYMMDD" + ".json" for the
// Aegis files, ".txt" for the list of links.
QString exportFileName(transfer::ExportFormat format, const QDate& date);

} // namespace keywell
