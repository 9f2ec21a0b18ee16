#pragma once

#include <QIcon>

namespace keywell {

// The app's own icon (":/assets/app_icon.svg") drawn at the sizes title bars, task bars and
// switchers ask for, so no image plug-in is needed to show it.
QIcon appIcon();

} // namespace keywell
