#pragma once

#include "link/olva_package_offer.h"
#include "link/olva_package_transfer.h"

#include <QCoroTask>
#include <QString>
#include <functional>

namespace keywell {

// The downloaded package, or why there is none ("HTTP 404", "incomplete download", ...).
struct OlvaDownloadResult {
    QString file;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Fetches the package of an offer of app appId into folder: removes older packages of the app
// (names beginning with appId + "-", other than this one; scripts stay), reuses a package already
// there when its size fits and it passes olvaPackageVerified, else downloads it to name + ".part"
// and renames it once its size and check pass. progress, when given, hears fractions 0..1.
QCoro::Task<OlvaDownloadResult> olvaDownload(OlvaPackageOffer offer, QString appId, QString folder,
                                             std::function<void(double)> progress = {},
                                             OlvaTransferLimits limits = {});

} // namespace keywell
