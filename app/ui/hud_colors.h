#pragma once

#include <QColor>

namespace keywell::hud {

// The dark look's colours (ARGB), shared by the theme and the kit's own painting.
inline constexpr QRgb accent = 0xFF38BDF8;
inline constexpr QRgb onAccent = 0xFF04070D;
inline constexpr QRgb secondary = 0xFF34D399;
inline constexpr QRgb page = 0xFF070A12;
inline constexpr QRgb surface = 0xFF0E1424;
inline constexpr QRgb surfaceHighest = 0xFF172036;
inline constexpr QRgb bars = 0xFF090D18;
inline constexpr QRgb inputFill = 0xFF111A2E;
inline constexpr QRgb text = 0xFFE7ECFA;
inline constexpr QRgb muted = 0xFF93A0BE;
inline constexpr QRgb outline = 0xFF26324D;

// Signal colours the screens set themselves.
inline constexpr QRgb warningRed = 0xFFFF4D6D;
inline constexpr QRgb amber = 0xFFFFB23F;

inline QColor withAlpha(QRgb rgb, double opacity) {
    QColor color = QColor::fromRgba(rgb);
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace keywell::hud
