#include "ui/emoji_picture.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPixmapCache>
#include <QRawFont>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace keywell::ui {

namespace {

QFont emojiFont(int pixelSize) {
    QFont font;
    // The colour emoji fonts of the usual desktops first: found in the first font, an emoji
    // needs no search through every installed font for one that has it.
    font.setFamilies({QStringLiteral("Noto Color Emoji"), QStringLiteral("Apple Color Emoji"),
                      QStringLiteral("Segoe UI Emoji"), QStringLiteral("Twemoji Mozilla"),
                      font.family()});
    font.setPixelSize(pixelSize);
    return font;
}

// The emoji's glyph straight from the colour font, when it is one character (variation
// selectors aside) that the font has in colour; a null image otherwise. Shaping the text would
// decode the glyph's bitmap once to measure it and again to draw it: this decodes it once.
QImage colourGlyph(const QString& emoji, const QFont& font) {
    QList<uint> points = emoji.toUcs4();
    points.removeIf([](uint point) { return point == 0xFE0E || point == 0xFE0F; });
    if (points.size() != 1)
        return {};
    const QRawFont raw = QRawFont::fromFont(font);
    if (!raw.isValid() || !raw.supportsCharacter(points.first()))
        return {};
    const char32_t point = points.first();
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&point, 1));
    if (glyphs.size() != 1 || glyphs.first() == 0)
        return {};
    QImage image = raw.alphaMapForGlyph(glyphs.first());
    // A font without colour gives a coverage mask: that is drawn as text instead.
    if (image.format() != QImage::Format_ARGB32_Premultiplied &&
        image.format() != QImage::Format_ARGB32)
        return {};
    return image;
}

// The size the colour glyphs are taken at, then scaled down: the bitmap size of the usual
// colour emoji font, so its glyphs need no scaling of their own, and one font for every size
// asked for (loading a font for a size is a large part of the first emoji's cost).
constexpr int glyphPixels = 109;

QPixmap draw(const QString& emoji, int pixelSize, qreal devicePixelRatio) {
    const int devicePixels = std::max(qRound(pixelSize * devicePixelRatio), 1);
    const int takenAt = std::max(devicePixels, glyphPixels);
    if (QImage glyph = colourGlyph(emoji, emojiFont(takenAt)); !glyph.isNull()) {
        if (takenAt != devicePixels) {
            const qreal scale = qreal(devicePixels) / takenAt;
            glyph = glyph.scaled(std::max(qRound(glyph.width() * scale), 1),
                                 std::max(qRound(glyph.height() * scale), 1), Qt::IgnoreAspectRatio,
                                 Qt::SmoothTransformation);
        }
        QPixmap picture = QPixmap::fromImage(std::move(glyph));
        picture.setDevicePixelRatio(devicePixelRatio);
        return picture;
    }
    // Sequences (flags, joined emoji) and fonts without colour: shaped and drawn as text.
    const QFont font = emojiFont(pixelSize);
    const QFontMetricsF metrics(font);
    const QSizeF size(std::max(metrics.horizontalAdvance(emoji), 1.0), metrics.height());
    QPixmap picture(QSize(int(std::ceil(size.width() * devicePixelRatio)),
                          int(std::ceil(size.height() * devicePixelRatio))));
    picture.setDevicePixelRatio(devicePixelRatio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setFont(font);
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter | Qt::TextSingleLine, emoji);
    return picture;
}

} // namespace

QPixmap emojiPicture(const QString& emoji, int pixelSize, qreal devicePixelRatio) {
    if (emoji.isEmpty() || pixelSize <= 0)
        return {};
    // The application's picture cache: bounded, and gone with the application.
    const QString key = QStringLiteral("emoji|%1|%2|").arg(pixelSize).arg(devicePixelRatio) + emoji;
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    picture = draw(emoji, pixelSize, devicePixelRatio);
    QPixmapCache::insert(key, picture);
    return picture;
}

void drawEmoji(QPainter& painter, const QRectF& box, const QString& emoji, int pixelSize,
               qreal devicePixelRatio) {
    const QTransform& transform = painter.deviceTransform();
    const qreal magnification = std::max(std::hypot(transform.m11(), transform.m12()),
                                         std::hypot(transform.m21(), transform.m22()));
    // The device transformation may or may not hold the pixel ratio already: the larger of the
    // two is sharp enough. In quarter steps, so that a zoom in motion reuses a few pictures
    // instead of drawing one for every step.
    const qreal ratio =
        std::max(std::ceil(std::max(magnification, devicePixelRatio) * 4.0) / 4.0, 1.0);
    const QPixmap picture = emojiPicture(emoji, pixelSize, ratio);
    if (picture.isNull())
        return;
    const QSizeF size = picture.deviceIndependentSize();
    const QRectF target(box.center() - QPointF(size.width() / 2, size.height() / 2), size);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(target, picture, QRectF(picture.rect()));
    painter.restore();
}

} // namespace keywell::ui
