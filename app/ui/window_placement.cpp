/*
 * Geometry helpers for restoring a window: a first size, the choice of which remembered rectangle
 * to use, and clamping so content plus frame lie inside a screen's available area.
 */
#include "ui/window_placement.h"

#include <algorithm>

namespace keywell::ui {

QRect fitInside(QRect content, const QRect& area, QMargins frame) {
    const QRect usable = area.marginsRemoved(frame);
    // An area smaller than the frame itself yields a 1 x 1 rectangle at the usable area's
    // top-left.
    if (usable.width() < 1 || usable.height() < 1)
        return QRect(usable.topLeft(), QSize(1, 1));
    const QSize size = content.size().boundedTo(usable.size()).expandedTo(QSize(1, 1));
    // For frame {8, 40, 8, 8} on area (0, 0, 1920, 1080), usable is (8, 40, 1904 x 1032); content
    // at (-50, 10) sized 800 x 600 lands at x clamp(-50, 8, 1112) = 8, y clamp(10, 40, 472) = 40.
    const int x =
        std::clamp(content.x(), usable.left(), usable.left() + usable.width() - size.width());
    const int y =
        std::clamp(content.y(), usable.top(), usable.top() + usable.height() - size.height());
    return QRect(QPoint(x, y), size);
}

QSize firstWindowSize(QSize available) {
    const auto side = [](int room, int least, int most) {
        // Room 1000 gives 666, raised to the least 720; room 600 gives 400, raised to 720, then
        // cut back to 600.
        return qMin(room, std::clamp(room * 2 / 3, least, most));
    };
    return {side(available.width(), 720, 1600), side(available.height(), 540, 1000)};
}

QRect placeWindow(const QList<ScreenArea>& screens, const QHash<QString, QRect>& saved,
                  const QString& lastScreen, QSize firstSize, QPoint firstOrigin, QMargins frame) {
    if (screens.isEmpty())
        return QRect(firstOrigin, firstSize);
    const auto remembered = [&](const ScreenArea& screen) {
        const auto found = saved.constFind(screen.name);
        return found != saved.cend() && found->isValid();
    };
    // The last screen wins when it is attached and remembered; otherwise the first remembered
    // screen in list order, so the primary comes first.
    for (const ScreenArea& screen : screens) {
        if (screen.name == lastScreen && remembered(screen))
            return fitInside(saved.value(screen.name), screen.available, frame);
    }
    for (const ScreenArea& screen : screens) {
        if (remembered(screen))
            return fitInside(saved.value(screen.name), screen.available, frame);
    }
    // The last screen is gone and no other one has a place: its size at the first origin.
    const QRect last = saved.value(lastScreen);
    // The fallback is placed and fitted on the primary only.
    const QRect& primary = screens.constFirst().available;
    return fitInside(
        QRect(primary.topLeft() + firstOrigin, last.isValid() ? last.size() : firstSize), primary,
        frame);
}

} // namespace keywell::ui
