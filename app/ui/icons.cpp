/*
 * Renders the app's outline icons from inline SVG. svgBody gives each icon's shapes on a 24-unit
 * grid, with the placeholder colour "C". iconPixmap wraps those shapes in an svg element, swaps in
 * the requested colour and paints the result onto a transparent square pixmap, which it keeps in a
 * process-wide cache. hudIcon puts one such pixmap, at the application's pixel ratio, into a
 * QIcon. The SVG only receives the colour's RGB part; its alpha is applied as painting opacity.
 */
#include "icons.h"

#include <QGuiApplication>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>

namespace keywell::ui {

namespace {

// 24-unit outline glyphs; "C" stands for the colour.
const char* svgBody(Icon icon) {
    // Every path without fill="none" takes SVG's default black fill. The elements here that leave
    // it out are only straight segments that enclose no area (Plus, Close, and the lines in Bin,
    // Hub and Keyboard). A new shape that encloses area needs fill="none" or fill="C", otherwise
    // it fills black whatever colour is asked for.
    switch (icon) {
    case Icon::Shield:
        // This opening outline path appears again, word for word, in VerifiedUser and Privacy. It
        // is copied, not shared, so editing it here changes only Shield.
        return R"(<path d="M12 2.5 19.5 5.5V11c0 4.6-3.1 8.6-7.5 10.1C7.6 19.6 4.5 15.6 4.5 11V5.5Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><path d="M9 11.5l2.2 2.2L15.5 9.4" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::Lock:
        return R"(<rect x="5" y="10.5" width="14" height="10" rx="2" fill="none" stroke="C" stroke-width="1.8"/><path d="M8 10.5V7.5a4 4 0 0 1 8 0v3" fill="none" stroke="C" stroke-width="1.8"/><circle cx="12" cy="15.5" r="1.4" fill="C"/>)";
    case Icon::Password:
        return R"(<rect x="2.5" y="7" width="19" height="10" rx="2.5" fill="none" stroke="C" stroke-width="1.8"/><circle cx="7.5" cy="12" r="1.4" fill="C"/><circle cx="12" cy="12" r="1.4" fill="C"/><circle cx="16.5" cy="12" r="1.4" fill="C"/>)";
    case Icon::VerifiedUser:
        return R"(<path d="M12 2.5 19.5 5.5V11c0 4.6-3.1 8.6-7.5 10.1C7.6 19.6 4.5 15.6 4.5 11V5.5Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="9.6" r="2.2" fill="none" stroke="C" stroke-width="1.6"/><path d="M8.3 16c.8-1.7 2.1-2.5 3.7-2.5s2.9.8 3.7 2.5" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    case Icon::Settings:
        return R"(<circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 2.8l1.6 2.4 2.8-.6.6 2.8 2.4 1.6-1.2 2.6 1.2 2.6-2.4 1.6-.6 2.8-2.8-.6L12 21.2l-1.6-2.4-2.8.6-.6-2.8-2.4-1.6 1.2-2.6-1.2-2.6 2.4-1.6.6-2.8 2.8.6Z" fill="none" stroke="C" stroke-width="1.6" stroke-linejoin="round"/>)";
    case Icon::Plus:
        // Plus has the heaviest stroke of the set, 2.4 units, which is 2.6 pixels at size 26.
        return R"(<path d="M12 5v14M5 12h14" stroke="C" stroke-width="2.4" stroke-linecap="round"/>)";
    case Icon::Search:
        return R"(<circle cx="10.5" cy="10.5" r="6" fill="none" stroke="C" stroke-width="1.9"/><path d="M15 15l5 5" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case Icon::Refresh:
        return R"(<path d="M19 12a7 7 0 1 1-2.05-4.95" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/><path d="M19.5 4v4.5H15" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::Pencil:
        return R"(<path d="M4 20h4L19 9a2.1 2.1 0 0 0-3-3L5 17Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><path d="M14 8l2.8 2.8" stroke="C" stroke-width="1.8"/>)";
    case Icon::ArrowUp:
        return R"(<path d="M12 19V5M6 11l6-6 6 6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::ArrowDown:
        return R"(<path d="M12 5v14M6 13l6 6 6-6" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::Bin:
        return R"(<path d="M4.5 7h15M9.5 7V4.5h5V7M6.5 7l1 13h9l1-13" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/><path d="M10.3 11v5.5M13.7 11v5.5" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    case Icon::Hub:
        return R"(<circle cx="12" cy="12" r="2.6" fill="none" stroke="C" stroke-width="1.8"/><circle cx="12" cy="4.5" r="1.8" fill="C"/><circle cx="18.5" cy="16" r="1.8" fill="C"/><circle cx="5.5" cy="16" r="1.8" fill="C"/><path d="M12 6.3v3.1M16.9 15.1l-2.7-1.6M7.1 15.1l2.7-1.6" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    case Icon::Link:
        return R"(<path d="M10 14a4 4 0 0 0 5.7 0l3-3a4 4 0 0 0-5.7-5.7l-1.2 1.2" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/><path d="M14 10a4 4 0 0 0-5.7 0l-3 3a4 4 0 0 0 5.7 5.7l1.2-1.2" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case Icon::Update:
        return R"(<path d="M12 4v10M7.5 9.5 12 14l4.5-4.5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/><path d="M5 16.5v2A1.5 1.5 0 0 0 6.5 20h11a1.5 1.5 0 0 0 1.5-1.5v-2" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case Icon::Check:
        return R"(<circle cx="12" cy="12" r="9" fill="none" stroke="C" stroke-width="1.8"/><path d="M7.8 12.2l2.8 2.8 5.6-5.8" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::OpenExternal:
        return R"(<path d="M14 4h6v6M20 4l-9 9" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/><path d="M18 14v4.5a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 4 18.5v-11A1.5 1.5 0 0 1 5.5 6H10" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case Icon::Apps:
        // The fill sits on one group, so a single replacement of "C" colours all nine squares.
        return R"(<g fill="C"><rect x="4" y="4" width="4" height="4" rx="1"/><rect x="10" y="4" width="4" height="4" rx="1"/><rect x="16" y="4" width="4" height="4" rx="1"/><rect x="4" y="10" width="4" height="4" rx="1"/><rect x="10" y="10" width="4" height="4" rx="1"/><rect x="16" y="10" width="4" height="4" rx="1"/><rect x="4" y="16" width="4" height="4" rx="1"/><rect x="10" y="16" width="4" height="4" rx="1"/><rect x="16" y="16" width="4" height="4" rx="1"/></g>)";
    case Icon::Close:
        return R"(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11" stroke="C" stroke-width="2" stroke-linecap="round"/>)";
    case Icon::Clock:
        return R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 7.5V12l3 2" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::QrScanner:
        // QrScanner mixes stroked outlines with two small filled squares. Its strokes are 1.6 and
        // 1.4 units, thinner than the 1.8 to 2 most icons use.
        return R"(<path d="M3 8V4.5A1.5 1.5 0 0 1 4.5 3H8M16 3h3.5A1.5 1.5 0 0 1 21 4.5V8M21 16v3.5a1.5 1.5 0 0 1-1.5 1.5H16M8 21H4.5A1.5 1.5 0 0 1 3 19.5V16" fill="none" stroke="C" stroke-width="1.6" stroke-linecap="round"/><rect x="7" y="7" width="4" height="4" fill="none" stroke="C" stroke-width="1.4"/><rect x="13" y="7" width="4" height="4" fill="none" stroke="C" stroke-width="1.4"/><rect x="7" y="13" width="4" height="4" fill="none" stroke="C" stroke-width="1.4"/><path d="M13 13h1.5v1.5H13zM15.5 15.5H17V17h-1.5z" fill="C"/>)";
    case Icon::Back:
        return R"(<path d="M20 12H5M11 5l-7 7 7 7" fill="none" stroke="C" stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::Keyboard:
        return R"(<rect x="2.5" y="6" width="19" height="12" rx="2" fill="none" stroke="C" stroke-width="1.8"/><path d="M6 9.5h1M9.5 9.5h1M13 9.5h1M16.5 9.5h1M6 12.5h1M9.5 12.5h1M13 12.5h1M16.5 12.5h1M8 15.5h8" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    case Icon::SwapArrows:
        return R"(<path d="M4 8h14M14 4l4 4-4 4M20 16H6M10 12l-4 4 4 4" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/>)";
    case Icon::PhoneLock:
        return R"(<rect x="6" y="2.5" width="12" height="19" rx="2.2" fill="none" stroke="C" stroke-width="1.8"/><rect x="9" y="11" width="6" height="5" rx="1" fill="C"/><path d="M10.2 11V9.6a1.8 1.8 0 0 1 3.6 0V11" fill="none" stroke="C" stroke-width="1.4"/><path d="M10.5 19h3" stroke="C" stroke-width="1.4" stroke-linecap="round"/>)";
    case Icon::Fingerprint:
        return R"(<path d="M6.5 17.5c1.2-1.7 1.5-3.6 1.5-5.5a4 4 0 0 1 8 0c0 1.3-.1 2.7-.5 4M12 12c0 3-.7 5.6-2.4 8M5 10a7 7 0 0 1 13.5-2.5M19 11.5c.1 1.7 0 3.2-.4 4.7M14.5 14.5c-.3 2.2-1 4-2 5.6" fill="none" stroke="C" stroke-width="1.7" stroke-linecap="round"/>)";
    case Icon::Backspace:
        return R"(<path d="M9 5h10.5A1.5 1.5 0 0 1 21 6.5v11a1.5 1.5 0 0 1-1.5 1.5H9l-6-7Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><path d="M11.5 9.5l5 5M16.5 9.5l-5 5" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Upload:
        return R"(<path d="M12 16V4M7 9l5-5 5 5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/><path d="M4.5 15v3.5A1.5 1.5 0 0 0 6 20h12a1.5 1.5 0 0 0 1.5-1.5V15" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    case Icon::Restore:
        return R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round"/><path d="M4 3.5V8h4.5" fill="none" stroke="C" stroke-width="1.9" stroke-linecap="round" stroke-linejoin="round"/><path d="M12 8v4.2l2.8 1.8" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Privacy:
        return R"(<path d="M12 2.5 19.5 5.5V11c0 4.6-3.1 8.6-7.5 10.1C7.6 19.6 4.5 15.6 4.5 11V5.5Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><rect x="9" y="10.5" width="6" height="5" rx="1" fill="C"/><path d="M10.2 10.5V9a1.8 1.8 0 0 1 3.6 0v1.5" fill="none" stroke="C" stroke-width="1.4"/>)";
    case Icon::Image:
        return R"(<rect x="3" y="4.5" width="18" height="15" rx="2" fill="none" stroke="C" stroke-width="1.8"/><circle cx="8.5" cy="9.5" r="1.7" fill="C"/><path d="M3.5 17l5-5 4 4 3-3 5 5" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/>)";
    case Icon::Monitor:
        return R"(<rect x="2.5" y="4" width="19" height="12.5" rx="1.8" fill="none" stroke="C" stroke-width="1.8"/><path d="M8.5 20.5h7M12 16.5v4" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Paste:
        return R"(<rect x="5" y="4.5" width="14" height="16.5" rx="2" fill="none" stroke="C" stroke-width="1.8"/><rect x="9" y="2.5" width="6" height="4" rx="1" fill="none" stroke="C" stroke-width="1.6"/><path d="M8.5 11h7M8.5 14.5h7M8.5 18h4" stroke="C" stroke-width="1.6" stroke-linecap="round"/>)";
    case Icon::Key:
        return R"(<circle cx="8" cy="12" r="4" fill="none" stroke="C" stroke-width="1.8"/><path d="M12 12h9M18 12v3M15.5 12v2.5" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Person:
        return R"(<circle cx="12" cy="8" r="3.8" fill="none" stroke="C" stroke-width="1.8"/><path d="M4.5 20c1-3.6 3.9-5.5 7.5-5.5s6.5 1.9 7.5 5.5" fill="none" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Eye:
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.8"/>)";
    case Icon::EyeOff:
        // EyeOff is Eye's two elements plus one extra stroke; the two icons stay alike only as
        // long as both are edited together.
        return R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12Z" fill="none" stroke="C" stroke-width="1.8" stroke-linejoin="round"/><circle cx="12" cy="12" r="3" fill="none" stroke="C" stroke-width="1.8"/><path d="M4 20L20 4" stroke="C" stroke-width="1.8" stroke-linecap="round"/>)";
    case Icon::Blocked:
        return R"(<circle cx="12" cy="12" r="8.5" fill="none" stroke="C" stroke-width="1.9"/><path d="M6 6l12 12" stroke="C" stroke-width="1.9" stroke-linecap="round"/>)";
    }
    // Reached only for a value outside the cases above; the svg element is then empty, and the
    // pixmap stays transparent.
    return "";
}

} // namespace

QPixmap iconPixmap(Icon icon, const QColor& color, int size, qreal devicePixelRatio) {
    // A function-local static: each distinct combination of icon, colour, size and ratio is drawn
    // once and then kept for the life of the process.
    static QHash<QString, QPixmap> cache;
    // The key holds the full rgba value, alpha included, so the same RGB colour at two opacities
    // gets two entries.
    const QString key = QStringLiteral("%1|%2|%3|%4")
                            .arg(int(icon))
                            .arg(color.rgba())
                            .arg(size)
                            .arg(devicePixelRatio);
    // A hit returns the stored pixmap; QPixmap is implicitly shared, so handing it out copies no
    // pixels.
    if (const auto found = cache.constFind(key); found != cache.constEnd())
        return *found;

    QByteArray svg =
        QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)");
    // The quoted "C" is replaced rather than the bare letter, because path data uses C as its
    // cubic-curve command (Shield's outline has one). A bare replacement would corrupt such paths.
    // name(HexRgb) drops the alpha, so a half-transparent accent still becomes #38bdf8.
    svg += QByteArray(svgBody(icon))
               .replace("\"C\"", "\"" + color.name(QColor::HexRgb).toLatin1() + "\"");
    svg += "</svg>";
    // The size is in device pixels and never below one: size 26 at ratio 1.5 gives 39 pixels, and
    // size 0 gives 1.
    const int pixels = qMax(1, qRound(size * devicePixelRatio));
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(svg);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The opacity restores the alpha that name() dropped: an alpha of 128 draws the whole icon at
    // about 0.5.
    painter.setOpacity(color.alphaF());
    // Given no target rectangle, the renderer maps the 24-unit viewBox onto the painter's device,
    // here the whole pixel square. A stroke width of 1.8 therefore comes out at about 2.9 pixels
    // on a 39-pixel square.
    renderer.render(&painter);
    painter.end();
    // The ratio is set only after painting, so the drawing used every device pixel. From then on
    // the pixmap reports its size in logical units: 39 pixels at ratio 1.5 read as 26.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    cache.insert(key, pixmap);
    return pixmap;
}

QIcon hudIcon(Icon icon, const QColor& color, int size) {
    // This uses the application's ratio, not that of any one screen; before a QGuiApplication
    // exists, the icon is drawn at ratio 1.
    const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
    // The icon holds just this one pixmap, so a screen with a different ratio gets it scaled.
    return QIcon(iconPixmap(icon, color, size, ratio));
}

} // namespace keywell::ui
