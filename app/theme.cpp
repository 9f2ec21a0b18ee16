/*
 * Builds the app's whole look for one brightness: a set of named colours, a QPalette made from
 * them, and a Qt style sheet in which each @-token is replaced by an rgba() text of one of those
 * colours. buildHudTheme is the one entry, and it works out the colours first because the palette
 * and the style sheet both read them. Dark mode takes the hud constants as they are, while light
 * mode darkens the hud accent and otherwise mostly uses fixed colours of its own.
 */
#include "theme.h"

#include "ui/hud_colors.h"

namespace keywell {

namespace {

// The eleven values are positional, so both returns must list them in the order HudColors takes
// them. The dark branch shows that order by its hud names: accent, onAccent, secondary, page,
// surface, surfaceHighest, bars, inputFill, text, muted, outline.
HudColors colorsFor(Brightness brightness) {
    // fromRgba keeps the alpha byte of each constant; the light-mode literals all carry FF there,
    // so they are opaque.
    const auto c = [](QRgb rgb) {
        return QColor::fromRgba(rgb);
    };
    if (brightness == Brightness::Dark) {
        return {c(hud::accent),  c(hud::onAccent),       c(hud::secondary), c(hud::page),
                c(hud::surface), c(hud::surfaceHighest), c(hud::bars),      c(hud::inputFill),
                c(hud::text),    c(hud::muted),          c(hud::outline)};
    }
    // The seed mixed 45% of the way toward black, so it reads on white.
    const QColor seed = c(hud::accent);
    // Each channel is multiplied by 0.55, so a channel at 1.0 becomes 0.55 and one at 0.4 becomes
    // 0.22. fromRgbF gives alpha 1.0 here, so any alpha of the hud accent is dropped.
    const QColor accent =
        QColor::fromRgbF(seed.redF() * 0.55f, seed.greenF() * 0.55f, seed.blueF() * 0.55f);
    // Light mode keeps the hud secondary but puts white on the accent and under surfaces and bars,
    // in the same positions as the dark list above.
    return {accent,    Qt::white,     c(hud::secondary), c(0xFFF3F5FB), Qt::white,    c(0xFFE9EDF6),
            Qt::white, c(0xFFF6F8FD), c(0xFF0B1020),     c(0xFF55607A), c(0xFFD5DBEA)};
}

// Writes only the colour's red, green and blue; its own alpha is ignored. The opacity is scaled to
// 0..255 and rounded instead: 0.35 gives 89, 0.10 gives 26 (25.5 rounded up), and the default
// gives 255.
QString rgba(const QColor& color, double opacity = 1.0) {
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg(color.red())
        .arg(color.green())
        .arg(color.blue())
        .arg(qRound(opacity * 255));
}

// Starts from a default-constructed QPalette, so any role not set here keeps Qt's default.
QPalette paletteFor(const HudColors& k) {
    QPalette palette;
    palette.setColor(QPalette::Window, k.page);
    palette.setColor(QPalette::WindowText, k.text);
    palette.setColor(QPalette::Base, k.inputFill);
    palette.setColor(QPalette::AlternateBase, k.surfaceHighest);
    palette.setColor(QPalette::ToolTipBase, k.surfaceHighest);
    palette.setColor(QPalette::ToolTipText, k.text);
    palette.setColor(QPalette::PlaceholderText, k.muted);
    palette.setColor(QPalette::Text, k.text);
    palette.setColor(QPalette::Button, k.surface);
    palette.setColor(QPalette::ButtonText, k.text);
    palette.setColor(QPalette::BrightText, Qt::white);
    palette.setColor(QPalette::Highlight, k.accent);
    palette.setColor(QPalette::HighlightedText, k.onAccent);
    palette.setColor(QPalette::Link, k.accent);
    palette.setColor(QPalette::Light, k.surfaceHighest);
    palette.setColor(QPalette::Midlight, k.outline);
    palette.setColor(QPalette::Mid, k.outline);
    palette.setColor(QPalette::Dark, k.bars);
    palette.setColor(QPalette::Shadow, Qt::black);
    // These three disabled-group colours must come after the calls above. setColor without a group
    // sets every group, so an all-group call placed later would overwrite the muted disabled text.
    palette.setColor(QPalette::Disabled, QPalette::Text, k.muted);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, k.muted);
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, k.muted);
    return palette;
}

QString styleSheetFor(const HudColors& k, Brightness brightness) {
    const double cardBorder = brightness == Brightness::Dark ? 0.30 : 0.22;
    // Every @name below is a token, not CSS: the loop at the end replaces it with an rgba() text.
    // Widgets pick rules through the dynamic properties in brackets, such as variant, role,
    // selected and expiring. Each focus padding is the normal padding less the border the focus
    // ring adds. A plain button goes from a 1px to a 2px border, so 9px 18px becomes 8px 17px.
    // Borderless filled, fab, danger and text buttons gain the full 2px, so 9px 18px becomes 7px
    // 16px and 9px 14px becomes 7px 12px.
    QString sheet = QStringLiteral(R"(
#app-root { background: @page; }
QLabel { color: @text; }
QLabel[role="code"] { color: @accent; }
QLabel[role="code"][expiring="true"] { color: @red; }
QToolTip { background: @high; color: @text; border: 1px solid @outline; border-radius: 6px; padding: 4px 8px; }
#title-bar { background: @bars; border-bottom: 1px solid @accent35; }
#title-text { font-size: 19px; font-weight: 800; letter-spacing: 1.2px; color: @text; }
QToolButton[variant="icon"] { background: transparent; border: none; border-radius: 18px; padding: 6px; }
QToolButton[variant="icon"]:hover { background: @accent10; }
#bottom-nav { background: @bars; border-top: 1px solid @outline; }
#bottom-nav QToolButton { background: transparent; border: none; border-radius: 14px; color: @muted; font-size: 10.5px; font-weight: 500; padding: 4px 0; }
#bottom-nav QToolButton[selected="true"] { color: @accent; font-weight: 800; background: @accent20; }
QLineEdit { background: @fill; color: @text; border: 1px solid @outline; border-radius: 12px; padding: 10px 12px; selection-background-color: @accent; selection-color: @onAccent; }
QLineEdit:focus { border: 1.6px solid @accent; }
QLabel[role="field-label"] { color: @muted; font-weight: 700; letter-spacing: 1.1px; font-size: 12px; }
QPushButton { color: @accent; background: transparent; border: 1px solid @accent60; border-radius: 12px; padding: 9px 18px; font-weight: 700; }
QPushButton[variant="text"] { border: none; padding: 9px 14px; }
QPushButton[variant="text"]:hover { background: @accent10; }
QPushButton[variant="filled"] { background: @accent; color: @onAccent; border: none; font-weight: 800; letter-spacing: 1px; }
QPushButton[variant="danger"] { background: @red; color: #FFFFFF; border: none; font-weight: 800; letter-spacing: 1px; }
QPushButton[variant="fab"] { background: @accent; border: none; border-radius: 16px; }
QPushButton[variant="fab"]:hover { background: @accentHover; }
QPushButton[variant="sheet-entry"], QPushButton[variant="sheet-danger"] { text-align: left; border: none; border-radius: 12px; padding: 14px 16px; font-size: 15px; font-weight: 600; color: @text; }
QPushButton[variant="sheet-danger"] { color: @red; }
QPushButton[variant="sheet-entry"]:hover, QPushButton[variant="sheet-danger"]:hover { background: @accent10; }
QPushButton[variant="menu-entry"], QPushButton[variant="menu-danger"] { text-align: left; border: none; border-radius: 8px; padding: 9px 14px; font-size: 14px; font-weight: 600; color: @text; }
QPushButton[variant="menu-danger"] { color: @red; }
QPushButton[variant="menu-entry"]:hover, QPushButton[variant="menu-danger"]:hover { background: @accent10; }
#context-menu { background: @surface; border: 1px solid @outline; border-radius: 12px; }
#dialog { background: @surface; border: 1px solid @accent35; border-radius: 18px; }
#dialog-title { font-size: 19px; font-weight: 800; letter-spacing: 0.6px; }
#dialog-text { color: @muted; font-size: 14px; }
#sheet { background: @surface; border: 1px solid @accent35; border-bottom: none; border-top-left-radius: 22px; border-top-right-radius: 22px; }
#sheet-handle { background: @outline; border-radius: 2px; }
#message-bar { background: @fill; border: 1px solid @accent50; border-radius: 12px; }
#message-text { color: @text; font-size: 14px; }
#codes-search { padding-left: 36px; }
#clock-banner { background: @amber12; border: 1px solid @amber40; border-radius: 16px; }
#clock-banner QLabel { color: @text; }
#backup-banner { background: @amber12; border: 1px solid @amber40; border-radius: 16px; }
#backup-banner QLabel { color: @text; }
#empty-title { font-size: 22px; font-weight: 800; letter-spacing: 0.6px; }
#empty-text { color: @muted; font-size: 14px; }
#placeholder-title { font-size: 22px; font-weight: 800; letter-spacing: 0.6px; }
#placeholder-text { color: @muted; font-size: 14px; }
#notice-bar { background: @red12; border: 1px solid @red50; border-radius: 12px; }
QScrollArea, #codes-list { background: transparent; border: none; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar::handle:vertical { background: @outline; border-radius: 4px; min-height: 30px; }
QScrollBar::add-line, QScrollBar::sub-line { height: 0; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QPushButton:focus, QToolButton:focus, QComboBox:focus { border: 2px solid @accent; outline: none; }
QPushButton[variant="filled"]:focus, QPushButton[variant="fab"]:focus, QPushButton[variant="danger"]:focus { border: 2px solid @text; }
/* The focus ring's wider border comes out of the padding, so the text keeps its box: with
   less room it lost the marks above Devanagari letters. */
QPushButton:focus { padding: 8px 17px; }
QPushButton[variant="filled"]:focus, QPushButton[variant="fab"]:focus, QPushButton[variant="danger"]:focus { padding: 7px 16px; }
QPushButton[variant="text"]:focus { padding: 7px 12px; }
QPushButton[variant="sheet-entry"]:focus, QPushButton[variant="sheet-danger"]:focus { padding: 12px 14px; }
QPushButton[variant="menu-entry"]:focus, QPushButton[variant="menu-danger"]:focus { padding: 7px 12px; }
#bottom-nav QToolButton:focus { border: 2px solid @accent; }
/* A control that cannot be used now looks it: muted, no accent. */
QPushButton:disabled { color: @muted; border-color: @outline; }
QPushButton[variant="filled"]:disabled { background: @outline; color: @muted; }
QToolButton[variant="icon"]:focus { padding: 4px; }
#bottom-nav QToolButton:focus { padding: 2px 0; }
#olva-apps-page QFrame[role="card"] { background: @surface; border: 1px solid @outline; border-radius: 16px; }
#olva-apps-page QLabel[role="card-heading"] { font-size: 16px; font-weight: 800; }
#olva-apps-page QLabel[role="muted"] { color: @muted; font-size: 13px; }
#olva-apps-page QLabel[role="chip"] { background: @accent10; border: 1px solid @accent35; border-radius: 12px; padding: 4px 10px; font-size: 13px; }
#olva-apps-page QLabel[role="tile-name"] { font-size: 15px; font-weight: 800; }
#olva-apps-page QProgressBar { background: @outline; border: none; border-radius: 2px; max-height: 4px; }
#olva-apps-page QProgressBar::chunk { background: @accent; border-radius: 2px; }
#section-heading { font-size: 16px; font-weight: 800; }
#section-count { background: @accent20; color: @accent; border-radius: 9px; padding: 1px 7px; font-size: 11px; font-weight: 800; }
#section-subtitle { color: @muted; font-size: 13px; }
)");
    // Warning red and amber come straight from the hud constants, so they are the same in both
    // brightnesses.
    const QColor red = QColor::fromRgba(hud::warningRed);
    const QColor amber = QColor::fromRgba(hud::amber);
    // Replacement is plain substring matching in array order, so each longer token must come
    // before a shorter one it starts with. If @accent ran before @accent10, the text @accent10
    // would become the accent's rgba() followed by 10. The same holds for @red12 and @red50 before
    // @red. The rgba() texts contain no @, so no value is changed by a later token.
    const std::pair<const char*, QString> values[] = {
        {"@accentHover", rgba(k.accent.lighter(112))},
        {"@accent10", rgba(k.accent, 0.10)},
        {"@accent20", rgba(k.accent, 0.20)},
        {"@accent35", rgba(k.accent, 0.35)},
        {"@accent50", rgba(k.accent, 0.50)},
        {"@accent60", rgba(k.accent, 0.60)},
        {"@card", rgba(k.accent, cardBorder)},
        {"@accent", rgba(k.accent)},
        {"@onAccent", rgba(k.onAccent)},
        {"@page", rgba(k.page)},
        {"@surface", rgba(k.surface)},
        {"@high", rgba(k.surfaceHighest)},
        {"@bars", rgba(k.bars)},
        {"@fill", rgba(k.inputFill)},
        {"@text", rgba(k.text)},
        {"@muted", rgba(k.muted)},
        {"@outline", rgba(k.outline)},
        {"@red12", rgba(red, 0.12)},
        {"@red50", rgba(red, 0.50)},
        {"@red", rgba(red)},
        {"@amber12", rgba(amber, 0.12)},
        {"@amber40", rgba(amber, 0.40)},
    };
    // Each token is replaced at every place it stands in the sheet.
    for (const auto& [name, value] : values)
        sheet.replace(QLatin1String(name), value);
    return sheet;
}

} // namespace

// Each call builds the whole theme anew from constants; nothing here is cached.
HudTheme buildHudTheme(Brightness brightness) {
    HudTheme theme;
    theme.brightness = brightness;
    theme.colors = colorsFor(brightness);
    theme.palette = paletteFor(theme.colors);
    theme.styleSheet = styleSheetFor(theme.colors, brightness);
    return theme;
}

} // namespace keywell
