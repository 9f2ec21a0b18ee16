#pragma once

#include "service/http_message.h"

#include <QString>
#include <QUrlQuery>

namespace keywell::service {

// "GET /api/v1/apps/placements?app=…&lang=…": the placements document of the data folder's
// "placements/<app>/<lang>.json", else the app's "en.json", else no items. "{base}" in a file
// stands for the service's own origin, so pictures and links of the demo set point back here.
// An app or language that is not a plain name (letters, digits, "-", "_") is refused.
HttpResponse placementsReply(const QString& dataDir, const QString& publicUrl,
                             const QUrlQuery& query);

} // namespace keywell::service
