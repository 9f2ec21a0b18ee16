/*
 * A fixed 40 px widget that shows a countdown as a ring. It keeps the seconds, the fraction and
 * the colour, and paints them through the free paintCountdownRing, which lists can also call for
 * each row directly.
 */
#include "countdown_ring.h"

#include "ui/hud_colors.h"

#include <QPainter>

namespace keywell::ui {

CountdownRing::CountdownRing(QWidget* parent) : QWidget(parent) {
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CountdownRing::setState(int secondsLeft, double fraction, const QColor& color) {
    // The fraction is clamped before the comparison, so two values that clamp to the same one
    // cause no repaint.
    fraction = qBound(0.0, fraction, 1.0);
    // Adding 1 to both sides lets qFuzzyCompare handle a fraction of 0, which it cannot compare
    // with 0 directly.
    if (secondsLeft == _seconds && qFuzzyCompare(1 + fraction, 1 + _fraction) && color == _color)
        return;
    _seconds = secondsLeft;
    _fraction = fraction;
    _color = color;
    update();
}

void CountdownRing::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paintCountdownRing(painter, rect(), _seconds, _fraction, _color);
}

void paintCountdownRing(QPainter& painter, const QRectF& square, int secondsLeft, double fraction,
                        const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = 3.2;
    // Insetting by the stroke keeps the pen, which is centred on the circle's edge, inside the
    // square.
    const QRectF circle = square.adjusted(stroke, stroke, -stroke, -stroke);
    painter.setPen(QPen(QColor::fromRgba(hud::outline), stroke));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    QPen arc(color, stroke);
    arc.setCapStyle(Qt::RoundCap);
    painter.setPen(arc);
    // Clockwise from twelve o'clock.
    painter.drawArc(circle, 90 * 16, -qRound(fraction * 360 * 16));
    QFont font = painter.font();
    font.setPixelSize(13);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(color);
    painter.drawText(square, Qt::AlignCenter, QString::number(secondsLeft));
    painter.restore();
}

} // namespace keywell::ui
