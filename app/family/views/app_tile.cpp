#include "family/views/app_tile.h"

#include "ui/emoji_picture.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextOption>
#include <algorithm>
#include <cmath>

namespace keywell {

namespace {

constexpr int marginX = 12;
constexpr int marginY = 10;
constexpr int spacing = 14;
constexpr int emojiColumn = 44;
constexpr int emojiPixels = 30;
constexpr int markSize = 20;
constexpr int lineGap = 2;
// Below this the texts would be unreadable anyway; the row does not shrink further.
constexpr int narrowestText = 80;
// A comfortable line of text, for the row's preferred width.
constexpr int preferredText = 420;

QFont nameFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(15);
    font.setWeight(QFont::ExtraBold);
    return font;
}

QFont aboutFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(13);
    return font;
}

// Breaks the text into lines of the width from the top, and returns the height it takes. The
// text stays shaped between calls: only the lines are found again for another width.
qreal wrap(QTextLayout& layout, qreal width, qreal top) {
    layout.beginLayout();
    qreal y = top;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y - top;
}

} // namespace

OlvaAppTile::OlvaAppTile(const QString& emoji, const QString& name, const QString& about,
                         QWidget* parent)
    : ui::RowButton(0.10, parent), _emoji(emoji), _name(name), _about(about) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(name);
    setAccessibleDescription(about);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    _name.setTextOption(option);
    _about.setTextOption(option);
    takeFont();
}

void OlvaAppTile::takeFont() {
    _name.setFont(nameFont(font()));
    _about.setFont(aboutFont(font()));
    _laidOutWidth = -1;
    _known.fill({});
}

QRectF OlvaAppTile::textBox(int width) const {
    const int left = marginX + emojiColumn + spacing;
    const int right = marginX + spacing + markSize;
    return QRectF(left, marginY, std::max(width - left - right, narrowestText), _textHeight);
}

void OlvaAppTile::layOut(int width) const {
    if (width == _laidOutWidth)
        return;
    _laidOutWidth = width;
    const qreal textWidth = textBox(width).width();
    const qreal nameHeight = wrap(_name, textWidth, 0);
    const qreal aboutHeight =
        _about.text().isEmpty() ? 0 : wrap(_about, textWidth, nameHeight + lineGap);
    _textHeight = nameHeight + (aboutHeight > 0 ? lineGap + aboutHeight : 0);
}

int OlvaAppTile::heightForWidth(int width) const {
    // Shaping the texts is the costly part of a layout, and the layouts ask for the same few
    // widths again and again while the page opens.
    for (const Known& known : _known) {
        if (known.width == width)
            return known.height;
    }
    layOut(width);
    const int height = rowHeight(_textHeight);
    _known[_next] = {width, height};
    _next = (_next + 1) % _known.size();
    return height;
}

int OlvaAppTile::rowHeight(qreal textHeight) {
    // The emoji is drawn centred in its column: the row is at least as tall as its pixel size.
    const qreal content = std::max({textHeight, qreal(emojiPixels), qreal(markSize)});
    return int(std::ceil(content)) + 2 * marginY;
}

QSize OlvaAppTile::sizeHint() const {
    // The layout asks the height for the width it gives (heightForWidth). Until then one line
    // each stands in: shaping the texts for a width the row never gets would be wasted.
    const int width = 2 * marginX + emojiColumn + 2 * spacing + markSize + preferredText;
    if (_laidOutWidth >= 0)
        return QSize(width, rowHeight(_textHeight));
    if (_known.front().width >= 0)
        return QSize(width, _known.front().height);
    const qreal lines =
        QFontMetricsF(nameFont(font())).height() +
        (_about.text().isEmpty() ? 0 : lineGap + QFontMetricsF(aboutFont(font())).height());
    return QSize(width, rowHeight(lines));
}

QSize OlvaAppTile::minimumSizeHint() const {
    // Its height is the one for the width it is given (heightForWidth).
    return QSize(2 * marginX + emojiColumn + 2 * spacing + markSize + narrowestText,
                 sizeHint().height());
}

void OlvaAppTile::changeEvent(QEvent* event) {
    // Another font (style, zoom, language) shapes the texts anew.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
        takeFont();
    ui::RowButton::changeEvent(event);
}

void OlvaAppTile::paintEvent(QPaintEvent*) {
    paintHighlight();
    layOut(width());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = textBox(width());
    const qreal middle = height() / 2.0;
    ui::drawEmoji(painter, QRectF(marginX, 0, emojiColumn, height()), _emoji, emojiPixels,
                  devicePixelRatioF());
    const QPointF textTop(box.left(), middle - _textHeight / 2);
    painter.setPen(palette().color(QPalette::WindowText));
    _name.draw(&painter, textTop);
    painter.setPen(palette().color(QPalette::PlaceholderText));
    _about.draw(&painter, textTop);
    const QPixmap mark = ui::iconPixmap(ui::Icon::OpenExternal, QColor::fromRgba(hud::muted),
                                        markSize, devicePixelRatioF());
    painter.drawPixmap(QPointF(width() - marginX - markSize, middle - markSize / 2.0), mark);
}

} // namespace keywell
