/*
 * Makes the system notifier: a FreedesktopNotifier on the session bus under the given app name.
 */
#include "platform/freedesktop_notifier.h"

namespace keywell {

std::unique_ptr<DesktopNotifier> makeSystemNotifier(const QString& appName) {
    return std::make_unique<FreedesktopNotifier>(QDBusConnection::sessionBus(), appName);
}

} // namespace keywell
