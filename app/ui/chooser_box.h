#pragma once

#include <QComboBox>

namespace keywell::ui {

// A drop-down chooser that the mouse wheel changes only while it has the keyboard. A plain
// QComboBox takes the wheel whenever the pointer passes over it, so scrolling a page changed a
// setting on the way (the language, the lock time) without the user choosing anything.
class ChooserBox final : public QComboBox {
    Q_OBJECT
public:
    explicit ChooserBox(QWidget* parent = nullptr);

protected:
    void wheelEvent(QWheelEvent* event) override;
};

} // namespace keywell::ui
