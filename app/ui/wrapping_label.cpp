/*
 * Caches up to four width-to-height answers in a small ring, emptied when the text, font, style or
 * contents margins change.
 */
#include "ui/wrapping_label.h"

#include <QEvent>

namespace keywell::ui {

WrappingLabel::WrappingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
}

int WrappingLabel::heightForWidth(int width) const {
    // The text is compared on each query because setText is not overridden here.
    if (text() != _knownText) {
        _known.fill({});
        _knownText = text();
    }
    for (const Known& known : _known) {
        if (known.width == width)
            return known.height;
    }
    const int height = QLabel::heightForWidth(width);
    // Slots are reused in turn: a fifth distinct width replaces the oldest answer.
    _known[_next] = {width, height};
    _next = (_next + 1) % _known.size();
    return height;
}

void WrappingLabel::changeEvent(QEvent* event) {
    // Another font, style or margin gives other heights.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::ContentsRectChange)
        _known.fill({});
    QLabel::changeEvent(event);
}

} // namespace keywell::ui
