/*
 * Supplies the desktop launcher, which hands each address to Qt's desktop services and reports
 * whether it was accepted.
 */
#include "family/core/url_launcher.h"

#include <QDesktopServices>

namespace keywell {

std::unique_ptr<UrlLauncher> UrlLauncher::makeDefault() {
    return std::make_unique<DesktopUrlLauncher>();
}

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace keywell
