/*
 * Holds one process-wide launcher, by default one that hands addresses to QDesktopServices,
 * replaceable through setInstance.
 */
#include "ui/url_launcher.h"

#include <QDesktopServices>

namespace keywell::ui {

namespace {

class DesktopUrlLauncher final : public UrlLauncher {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

std::unique_ptr<UrlLauncher>& shared() {
    static std::unique_ptr<UrlLauncher> launcher = std::make_unique<DesktopUrlLauncher>();
    return launcher;
}

} // namespace

UrlLauncher& UrlLauncher::instance() {
    return *shared();
}

void UrlLauncher::setInstance(std::unique_ptr<UrlLauncher> launcher) {
    // Passing null restores the desktop launcher, so instance() always has an object to return.
    shared() = launcher != nullptr ? std::move(launcher) : std::make_unique<DesktopUrlLauncher>();
}

} // namespace keywell::ui
