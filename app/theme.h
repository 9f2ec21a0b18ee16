#pragma once

#include <QPalette>
#include <QString>

namespace keywell {

enum class Brightness { Dark, Light };

// The colour roles of one variant of the look.
struct HudColors {
    QColor accent, onAccent, secondary, page, surface, surfaceHighest, bars, inputFill, text, muted,
        outline;
};

// One complete look for the app's widgets: a palette for everything Qt draws itself and a style
// sheet for the kit's components.
struct HudTheme {
    Brightness brightness;
    HudColors colors;
    QPalette palette;
    QString styleSheet;
};

HudTheme buildHudTheme(Brightness brightness);

} // namespace keywell
