#include "ui/emoji_view.h"

#include "ui/emoji_picture.h"

#include <QPainter>

namespace keywell::ui {

EmojiView::EmojiView(const QString& emoji, int pixelSize, QWidget* parent)
    : QWidget(parent), _emoji(emoji), _pixelSize(pixelSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize EmojiView::sizeHint() const {
    // The emoji box of the pixel size, with a little room: the picture is drawn centred in it.
    // Measuring the picture itself would decode every emoji laid out, shown or not.
    if (_emoji.isEmpty())
        return {};
    const int side = (_pixelSize * 9 + 7) / 8;
    return QSize(side, side);
}

void EmojiView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawEmoji(painter, rect(), _emoji, _pixelSize, devicePixelRatioF());
}

} // namespace keywell::ui
