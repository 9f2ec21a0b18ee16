#include "account_row_delegate.h"

#include "i18n/i18n.h"
#include "screens/codes_list_model.h"
#include "ui/countdown_ring.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QToolTip>
#include <cmath>

namespace keywell {

namespace {

constexpr int cardGapX = 4;
constexpr int cardGapY = 3;
constexpr int sidePadding = 16;
constexpr int badgeSize = 40;
constexpr int textIndent = sidePadding + badgeSize + 14;
constexpr int trailingSize = 38;
constexpr int iconSize = 24;

// The row's fonts, derived once from the font they were made for (every row shares it).
struct RowFonts {
    QFont base;
    QFont code;
    QFont letter;
    QFont title;
    QFont label;

    static const RowFonts& forFont(const QFont& base) {
        static RowFonts fonts;
        if (fonts.code.pixelSize() <= 0 || fonts.base != base)
            fonts = RowFonts(base);
        return fonts;
    }

private:
    RowFonts() = default;
    explicit RowFonts(const QFont& from)
        : base(from), code(from), letter(from), title(from), label(from) {
        code.setPixelSize(30);
        code.setWeight(QFont::ExtraBold);
        code.setLetterSpacing(QFont::AbsoluteSpacing, 2);
        code.setStyleHint(QFont::Monospace, QFont::PreferDefault);
        letter.setPixelSize(18);
        letter.setWeight(QFont::Bold);
        title.setPixelSize(15);
        title.setWeight(QFont::Bold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        label.setPixelSize(12);
    }
};

QRect card(const QRect& cell) {
    return cell.adjusted(cardGapX, cardGapY, -cardGapX, -cardGapY);
}

// The card: the surface at 92%, opaque under the pointer or when selected.
QColor cardFill(bool raised) {
    QColor fill = QColor::fromRgba(hud::surface);
    fill.setAlphaF(raised ? 1.0f : 0.92f);
    return fill;
}

// What every row draws alike (its card, its badge's disc) is drawn once per size, colour and
// pixel ratio into a picture kept in the application's picture cache, and copied from there.
// Filling a large antialiased shape makes Qt's raster engine split the work over a pool of
// threads; copying a picture does not, so the rows that roll over repaint on the UI thread alone,
// and faster.
template <typename Draw>
QPixmap rowPicture(const QString& key, QSize size, qreal ratio, Draw draw) {
    QPixmap picture;
    if (QPixmapCache::find(key, &picture))
        return picture;
    QImage image(QSize(int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    draw(painter);
    painter.end();
    picture = QPixmap::fromImage(std::move(image));
    QPixmapCache::insert(key, picture);
    return picture;
}

// A picture lands on whole pixels when the painter only moves by whole pixels (no zoom).
bool picturesFit(const QPainter& painter) {
    const QTransform& world = painter.worldTransform();
    return world.type() <= QTransform::TxTranslate && world.dx() == std::round(world.dx()) &&
           world.dy() == std::round(world.dy());
}

void drawCard(QPainter& painter, const QRectF& box, const QColor& fill, const QPen& pen) {
    painter.setPen(pen);
    painter.setBrush(fill);
    painter.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
}

void drawDisc(QPainter& painter, const QRectF& box, const QColor& tint) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(box);
}

} // namespace

AccountRowDelegate::AccountRowDelegate(QObject* parent)
    : QStyledItemDelegate(parent),
      _nextIcon(ui::hudIcon(ui::Icon::Refresh, QColor::fromRgba(hud::accent), iconSize)) {}

QRect AccountRowDelegate::trailingRect(const QRect& cell) {
    const QRect inner = card(cell);
    return {inner.right() + 1 - sidePadding - trailingSize,
            inner.top() + (inner.height() - trailingSize) / 2, trailingSize, trailingSize};
}

QRect AccountRowDelegate::codeRect(const QRect& cell, bool withLabel) {
    const QRect inner = card(cell);
    const int left = inner.left() + textIndent;
    // The code ends where the ring or the button begins.
    const int right = trailingRect(cell).left() - 10;
    const int top = inner.top() + (withLabel ? 37 : 31);
    return {left, top, qMax(0, right - left), 36};
}

QSize AccountRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return _cellSize;
}

void AccountRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const auto* model = qobject_cast<const CodesListModel*>(index.model());
    if (model == nullptr)
        return;
    const AccountRowState state = model->rowState(index.row());
    const bool hovered = option.state.testFlag(QStyle::State_MouseOver);
    const bool selected = option.state.testFlag(QStyle::State_Selected);
    painter->save();
    painter->setFont(option.font);
    if (_ringsOnly) {
        // Inside its trailing place a row draws only the card's flat fill and the ring or the
        // button: exactly what a whole paint would leave there.
        ++_ringsPainted;
        painter->fillRect(trailingRect(option.rect), cardFill(hovered || selected));
        paintTrailing(painter, option.rect, state);
    } else {
        ++_painted;
        paintRow(painter, option.rect, state, hovered, selected);
    }
    painter->restore();
}

void AccountRowDelegate::paintTrailing(QPainter* painter, const QRect& cell,
                                       const AccountRowState& state) const {
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect trailing = trailingRect(cell);
    if (state.counterBased) {
        const QRect icon(trailing.center() - QPoint(iconSize / 2 - 1, iconSize / 2 - 1),
                         QSize(iconSize, iconSize));
        _nextIcon.paint(painter, icon);
        return;
    }
    painter->setFont(RowFonts::forFont(painter->font()).base);
    const QColor ring = state.expiring ? QColor::fromRgba(hud::warningRed) : state.color;
    ui::paintCountdownRing(*painter, trailing, int(qMin<qint64>(state.secondsLeft, 999999)),
                           qBound(0.0, state.ringFraction, 1.0), ring);
}

void AccountRowDelegate::paintRow(QPainter* painter, const QRect& cell,
                                  const AccountRowState& state, bool hovered, bool selected) const {
    painter->setRenderHint(QPainter::Antialiasing);
    const RowFonts& fonts = RowFonts::forFont(painter->font());
    const QRect inner = card(cell);

    // Card: surface at 92% with an accent border at 30%, stronger under the pointer and when
    // the row is the keyboard's selection.
    const QColor fill = cardFill(hovered || selected);
    const double border = selected ? 0.95 : hovered ? 0.5 : 0.3;
    const QPen pen(hud::withAlpha(hud::accent, border), selected ? 2 : 1);
    // Badge: the letter in the account colour on that colour at 18%.
    const QRectF badge(inner.left() + sidePadding, inner.top() + (inner.height() - badgeSize) / 2.0,
                       badgeSize, badgeSize);
    QColor tint = state.color;
    tint.setAlphaF(0.18f);
    if (picturesFit(*painter)) {
        const qreal ratio = painter->device()->devicePixelRatioF();
        const QString cardKey = QStringLiteral("row-card|%1x%2|%3|%4|%5|%6")
                                    .arg(inner.width())
                                    .arg(inner.height())
                                    .arg(fill.rgba())
                                    .arg(pen.color().rgba())
                                    .arg(pen.width())
                                    .arg(ratio);
        // A border wider than a pixel reaches past the card: the picture has room around it.
        const int margin = 2;
        painter->drawPixmap(inner.topLeft() - QPoint(margin, margin),
                            rowPicture(cardKey, inner.size() + QSize(2 * margin, 2 * margin), ratio,
                                       [&](QPainter& onPicture) {
                                           drawCard(onPicture,
                                                    QRectF(QPointF(margin, margin), inner.size()),
                                                    fill, pen);
                                       }));
        // The disc may sit half a pixel down: the picture starts on the pixel above and holds
        // the disc where it falls.
        const QPoint at(int(badge.left()), int(std::floor(badge.top())));
        const qreal drop = badge.top() - at.y();
        const QString discKey =
            QStringLiteral("row-disc|%1|%2|%3").arg(tint.rgba()).arg(drop).arg(ratio);
        painter->drawPixmap(
            at,
            rowPicture(discKey, QSize(badgeSize, badgeSize + 1), ratio, [&](QPainter& onPicture) {
                drawDisc(onPicture, QRectF(0, drop, badgeSize, badgeSize), tint);
            }));
    } else {
        drawCard(*painter, QRectF(inner), fill, pen);
        drawDisc(*painter, badge, tint);
    }
    painter->setFont(fonts.letter);
    painter->setPen(state.color);
    painter->drawText(badge, Qt::AlignCenter, state.letter);

    const bool withLabel = !state.label.isEmpty();
    const QRect code = codeRect(cell, withLabel);
    const int textLeft = code.left();
    const int textWidth = code.width();
    painter->setFont(fonts.title);
    painter->setPen(QColor::fromRgba(hud::text));
    const QFontMetrics titleMetrics(fonts.title);
    painter->drawText(QRect(textLeft, inner.top() + (withLabel ? 7 : 9), textWidth, 20),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      titleMetrics.elidedText(state.title, Qt::ElideRight, textWidth));
    if (withLabel) {
        painter->setFont(fonts.label);
        painter->setPen(QColor::fromRgba(hud::muted));
        const QFontMetrics labelMetrics(fonts.label);
        painter->drawText(QRect(textLeft, inner.top() + 25, textWidth, 14),
                          Qt::AlignLeft | Qt::AlignVCenter,
                          labelMetrics.elidedText(state.label, Qt::ElideRight, textWidth));
    }

    painter->setFont(fonts.code);
    painter->setPen(QColor::fromRgba(state.expiring ? hud::warningRed : hud::accent));
    painter->drawText(code, Qt::AlignLeft | Qt::AlignVCenter, state.code);

    paintTrailing(painter, cell, state);
}

bool AccountRowDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        index.data(CodesListModel::CounterBasedRole).toBool() &&
        trailingRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), t(QStringLiteral("Next code")), view);
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

} // namespace keywell
