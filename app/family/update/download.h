#pragma once

#include "family/core/package_offer.h"
#include "family/core/package_transfer.h"

#include <QCoroTask>
#include <QString>
#include <functional>
#include <memory>

namespace keywell {

// What kept a package from being had, as the user is told it.
enum class OlvaDownloadFailure {
    None,
    Network,   // no answer, an HTTP status, a time-out, a size that does not match
    Package,   // the package does not pass its check
    Local,     // this computer: no update folder, the package cannot be written or stored
    Cancelled, // the caller stopped waiting
};

// The downloaded package, or why there is none ("HTTP 404", "incomplete download", ...).
struct OlvaDownloadResult {
    QString file;
    QString error;
    OlvaDownloadFailure failure = OlvaDownloadFailure::None;
    bool ok() const { return error.isEmpty(); }
};

// Lets one caller of olvaDownload stop waiting. Copies share the same wait.
class OlvaDownloadCancel {
public:
    OlvaDownloadCancel();
    // The caller's download ends at once as cancelled; the transfer stops once no caller waits
    // for it any more (one that joined it, as the background download, keeps it going).
    void cancel() const;
    bool isCancelled() const;
    // What cancel() does for the wait in progress; replaced by each wait.
    void onCancel(std::function<void()> action) const;

private:
    struct State {
        bool cancelled = false;
        std::function<void()> action;
    };
    std::shared_ptr<State> _state;
};

// Fetches the package of an offer of app appId into folder: removes older packages of the app
// (names beginning with appId + "-", other than this one and any being downloaded; scripts stay),
// reuses a package already there when its size fits and it passes olvaPackageVerified, else
// downloads it to name + ".part" and renames it once its size and check pass. One transfer per
// package at a time: a second call for the same package while it runs joins it (hearing its
// progress from then on) instead of writing the same ".part" again. progress, when given, hears
// fractions 0..1.
QCoro::Task<OlvaDownloadResult> olvaDownload(OlvaPackageOffer offer, QString appId, QString folder,
                                             std::function<void(double)> progress = {},
                                             OlvaTransferLimits limits = {},
                                             OlvaDownloadCancel cancel = {});

} // namespace keywell
