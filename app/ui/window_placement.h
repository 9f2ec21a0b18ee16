#pragma once

#include <QHash>
#include <QList>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

namespace keywell::ui {

// One screen as a window sees it: its name and the area left by panels and docks, in
// device-independent units (Qt's logical pixels, which are physical pixels / scale factor).
struct ScreenArea {
    QString name;
    QRect available;
};

// Where the window's content goes when it opens. `screens` lists the screens now attached, the
// primary first. `saved` holds the content rectangle the window last had on each screen, by
// screen name; `lastScreen` is the one it was on last. The window returns to the last screen when
// that is still attached, else to the first attached screen it has a rectangle for, else it opens
// at `firstOrigin` (relative to the primary's available area) with the size it had last, or
// `firstSize` the first time. Whatever comes, the
// rectangle plus `frame` (title bar and borders) is made to fit the screen's available area: made
// smaller when larger, then moved inside.
QRect placeWindow(const QList<ScreenArea>& screens, const QHash<QString, QRect>& saved,
                  const QString& lastScreen, QSize firstSize, QPoint firstOrigin, QMargins frame);

// The size of the very first window on a screen with `available` room: about two thirds of it
// each way, at least 720 x 540 and at most 1600 x 1000, never more than the room there is.
QSize firstWindowSize(QSize available);

// `content` plus `frame` kept inside `area`.
QRect fitInside(QRect content, const QRect& area, QMargins frame);

} // namespace keywell::ui
