#include "ui/emoji_view.h"

#include "ui/emoji_picture.h"

#include <QPainter>

namespace keywell::ui {

EmojiView::EmojiView(const QString& emoji, int pixelSize, QWidget* parent)
    : QWidget(parent), _emoji(emoji), _pixelSize(pixelSize) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize EmojiView::sizeHint() const {
    return emojiSize(_emoji, _pixelSize);
}

void EmojiView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawEmoji(painter, rect(), _emoji, _pixelSize, devicePixelRatioF());
}

} // namespace keywell::ui
