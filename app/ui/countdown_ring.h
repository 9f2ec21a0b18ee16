#pragma once

#include <QColor>
#include <QWidget>

class QPainter;

namespace keywell::ui {

// Paints the ring into a square: the outline, the arc of the fraction clockwise from twelve
// o'clock and the seconds in the middle. Lists with many rings draw them with this directly
// instead of holding one widget each.
void paintCountdownRing(QPainter& painter, const QRectF& square, int secondsLeft, double fraction,
                        const QColor& color);

// A small ring filled to a fraction, with a number in its middle.
class CountdownRing final : public QWidget {
    Q_OBJECT
public:
    explicit CountdownRing(QWidget* parent = nullptr);

    // Repaints only when something changed.
    void setState(int secondsLeft, double fraction, const QColor& color);
    int secondsLeft() const { return _seconds; }
    double fraction() const { return _fraction; }
    QColor color() const { return _color; }

    QSize sizeHint() const override { return {40, 40}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int _seconds = 0;
    double _fraction = 0;
    QColor _color;
};

} // namespace keywell::ui
