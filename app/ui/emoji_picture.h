#pragma once

#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

namespace keywell::ui {

// An emoji drawn into a picture, kept in the application's picture cache by text, pixel size
// and device pixel ratio. Shaping or drawing a colour emoji decodes its bitmap each time, and a
// label measures its text several times per layout: a picture pays for that once.
// An empty text gives a null picture.
QPixmap emojiPicture(const QString& emoji, int pixelSize, qreal devicePixelRatio);

// Draws the emoji centred in the box, from a picture as sharp as the painter's device needs
// (its pixel ratio times the painter's own magnification, e.g. the whole-interface zoom).
void drawEmoji(QPainter& painter, const QRectF& box, const QString& emoji, int pixelSize,
               qreal devicePixelRatio);

} // namespace keywell::ui
