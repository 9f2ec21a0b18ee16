#include "family/core/url_launcher.h"

#include <QDesktopServices>

namespace keywell {

namespace {

std::unique_ptr<UrlLauncher>& launcherInstance() {
    static std::unique_ptr<UrlLauncher> launcher;
    return launcher;
}

} // namespace

UrlLauncher& UrlLauncher::instance() {
    std::unique_ptr<UrlLauncher>& launcher = launcherInstance();
    if (!launcher)
        launcher = std::make_unique<DesktopUrlLauncher>();
    return *launcher;
}

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher) {
    launcherInstance() = std::move(launcher);
}

QCoro::Task<bool> DesktopUrlLauncher::open(QUrl url) {
    co_return QDesktopServices::openUrl(url);
}

} // namespace keywell
