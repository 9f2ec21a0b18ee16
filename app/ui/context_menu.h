#pragma once

#include "ui/icons.h"
#include "ui/overlay.h"

class QVBoxLayout;

namespace keywell::ui {

// A menu at a point (the pointer, or the row the keyboard is on): a short list of entries over
// the app, without darkening it. Choosing an entry ends the menu with its result word; Escape or
// a click elsewhere with the empty result. Up and Down move between the entries.
class ContextMenu final : public Overlay {
    Q_OBJECT
public:
    // `at` is in the coordinates of `anchor`.
    ContextMenu(QWidget* anchor, const QPoint& at);

    // The entry's stable key is "menu-" + result.
    void addEntry(Icon icon, const QString& text, const QString& result, bool danger = false);

protected:
    QRect panelGeometry(const QRect& area) const override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QPoint _at;
    QVBoxLayout* _entries;
};

} // namespace keywell::ui
