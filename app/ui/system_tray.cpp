/*
 * Answers whether a tray exists from a test-set override when one is present, else from Qt.
 */
#include "ui/system_tray.h"

#include <QSystemTrayIcon>

namespace keywell::ui {

namespace {

std::optional<bool>& overridden() {
    static std::optional<bool> value;
    return value;
}

} // namespace

bool systemTrayAvailable() {
    // An override of false still wins; only an empty optional defers to Qt.
    if (overridden())
        return *overridden();
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void overrideSystemTrayAvailable(std::optional<bool> available) {
    overridden() = available;
}

} // namespace keywell::ui
