/*
 * A context menu overlay: an undimmed panel of push-button entries placed at a point, where a
 * click on an entry finishes the menu with that entry's result. The constructor maps the point
 * from the anchor into the parent's coordinates once. panelGeometry then places the panel there,
 * flipping it left or up where it would overflow the area. Up and Down with no modifier move focus
 * between the entries, and other keys go to Overlay.
 */
#include "ui/context_menu.h"

#include "ui/first_focus.h"
#include "ui/hud_colors.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell::ui {

ContextMenu::ContextMenu(QWidget* anchor, const QPoint& at)
    : Overlay(anchor), _at(anchor->mapTo(parentWidget(), at)), _entries(new QVBoxLayout(panel())) {
    setDimmed(false);
    panel()->setObjectName(QStringLiteral("context-menu"));
    _entries->setContentsMargins(6, 6, 6, 6);
    _entries->setSpacing(0);
}

void ContextMenu::addEntry(Icon icon, const QString& text, const QString& result, bool danger) {
    auto* entry = new QPushButton(text, panel());
    entry->setObjectName(QStringLiteral("menu-") + result);
    entry->setProperty("variant",
                       danger ? QStringLiteral("menu-danger") : QStringLiteral("menu-entry"));
    entry->setIcon(hudIcon(icon, QColor::fromRgba(danger ? hud::warningRed : hud::text), 20));
    entry->setIconSize(QSize(20, 20));
    entry->setCursor(Qt::PointingHandCursor);
    connect(entry, &QPushButton::clicked, this, [this, result] { finish(result); });
    _entries->addWidget(entry);
}

QRect ContextMenu::panelGeometry(const QRect& area) const {
    // The panel is at least 200 px wide and never larger than the area.
    const QSize wanted = panel()->sizeHint().expandedTo(QSize(200, 0));
    const QSize size = wanted.boundedTo(area.size());
    // Opens down and to the right of the point, or up and to the left where that has no room.
    int x = _at.x();
    int y = _at.y();
    // For example, in an area 400 px wide, a point at x 350 and a width of 200 end at 550, past
    // 400, so x becomes 150.
    if (x + size.width() > area.right() + 1)
        x = qMax(area.left(), x - size.width());
    if (y + size.height() > area.bottom() + 1)
        y = qMax(area.top(), y - size.height());
    // The final clamp keeps the panel inside the area when flipping still leaves part of it
    // outside.
    x = qBound(area.left(), x, area.right() + 1 - size.width());
    y = qBound(area.top(), y, area.bottom() + 1 - size.height());
    return QRect(QPoint(x, y), size);
}

void ContextMenu::keyPressEvent(QKeyEvent* event) {
    // Only unmodified arrows are taken here, so Up or Down with a modifier still reaches Overlay.
    if (event->modifiers() == Qt::NoModifier &&
        (event->key() == Qt::Key_Down || event->key() == Qt::Key_Up)) {
        moveFocusWithin(panel(), event->key() == Qt::Key_Down);
        return;
    }
    Overlay::keyPressEvent(event);
}

} // namespace keywell::ui
