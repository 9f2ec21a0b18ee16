/*
 * Keeps the tray and idle-lock choices as integers in the shared preferences, reading them on each
 * call and emitting changed only after a store succeeds; an idle time outside idleLockChoices
 * becomes 0 both when stored and when read.
 */
#include "store/desktop_settings.h"

#include "platform/preferences.h"

#include <algorithm>
#include <iterator>

namespace keywell {

namespace {

const QString trayKey = QStringLiteral("desktop.tray");
const QString idleKey = QStringLiteral("desktop.idle_lock");

bool offered(qint64 seconds) {
    return std::find(std::begin(DesktopSettings::idleLockChoices),
                     std::end(DesktopSettings::idleLockChoices),
                     seconds) != std::end(DesktopSettings::idleLockChoices);
}

} // namespace

bool DesktopSettings::trayEnabled() const {
    // Only a stored 1 means on; a missing value or any other number is off.
    return Preferences::instance().integer(trayKey).value_or(0) == 1;
}

bool DesktopSettings::setTrayEnabled(bool on) {
    if (!Preferences::instance().setInteger(trayKey, on ? 1 : 0))
        return false;
    emit changed();
    return true;
}

int DesktopSettings::idleLockSeconds() const {
    // A hand-edited value that was never offered counts as off rather than as some odd time.
    const qint64 stored = Preferences::instance().integer(idleKey).value_or(0);
    return offered(stored) ? int(stored) : 0;
}

bool DesktopSettings::setIdleLockSeconds(int seconds) {
    if (!Preferences::instance().setInteger(idleKey, offered(seconds) ? seconds : 0))
        return false;
    emit changed();
    return true;
}

// A function-local static, built on the first call.
DesktopSettings& desktopSettings() {
    static DesktopSettings settings;
    return settings;
}

} // namespace keywell
