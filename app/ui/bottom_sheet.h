#pragma once

#include "ui/icons.h"
#include "ui/overlay.h"

class QVBoxLayout;

namespace keywell::ui {

// A sheet rising from the bottom with a list of entries; choosing one ends the sheet with its
// result word, anything else with the empty result.
class BottomSheet final : public Overlay {
    Q_OBJECT
public:
    explicit BottomSheet(QWidget* anchor);

    // The entry's stable key is "sheet-" + result.
    void addEntry(Icon icon, const QString& text, const QString& result, bool danger = false);
    // An entry with a smaller second line under its title (none when empty) and its icon in a
    // colour of its own.
    void addEntry(Icon icon, const QColor& iconColor, const QString& text, const QString& subtitle,
                  const QString& result);

protected:
    QRect panelGeometry(const QRect& area) const override;

private:
    QVBoxLayout* _entries;
};

} // namespace keywell::ui
