#pragma once

#include <QAbstractButton>

namespace keywell::ui {

// A list row that is a button: its size follows the layout the subclass builds (wrapping lines
// included; a subclass without a layout sizes itself), and it shows a rounded accent highlight
// while hovered or pressed. Rows that only show (highlightAlpha 0) never highlight.
class RowButton : public QAbstractButton {
public:
    // highlightAlpha: the accent's opacity under the pointer; pressed is always 0.18.
    explicit RowButton(double highlightAlpha, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    // The hover/press highlight and the keyboard's focus ring, for subclasses that paint more.
    void paintHighlight();

private:
    double _highlightAlpha;
};

} // namespace keywell::ui
