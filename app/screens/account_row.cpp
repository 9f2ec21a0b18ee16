/*
 * Draws one account as a fixed-height card with a badge letter, title, optional label, code and
 * either a countdown ring or, for counter-based accounts, a "next code" button in the same square.
 * It turns mouse input into tapped, menuRequested and nextRequested signals that carry the row's
 * id. setState is the only way data comes in: it skips states equal to the current one, creates or
 * deletes the button, and repaints only the ring when nothing but the countdown changed. All
 * placement derives from the constants, and ringRect positions both the ring and the button.
 */
#include "account_row.h"

#include "i18n/i18n.h"
#include "ui/countdown_ring.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimerEvent>
#include <QToolButton>

namespace keywell {

namespace {
constexpr int rowHeight = 96;
constexpr int badgeSize = 44;
constexpr int sidePadding = 18;
// 18 + 44 + 16 = 78 pixels: text starts right of the badge.
constexpr int textLeft = sidePadding + badgeSize + 16;
constexpr int trailingSize = 40;
constexpr int longPressMs = 500;

// The row's fonts, derived once from the widget font they were made for (every row shares it).
struct RowFonts {
    QFont base;
    QFont code;
    QFont letter;
    QFont title;
    QFont label;

    // One shared instance, rebuilt when asked for another base font; a code pixel size of 0 or
    // less marks the default-constructed instance that has never been built.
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
        letter.setPixelSize(19);
        letter.setWeight(QFont::Bold);
        title.setPixelSize(15);
        title.setWeight(QFont::Bold);
        title.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
        label.setPixelSize(12);
    }
};
} // namespace

AccountRow::AccountRow(const QString& id, QWidget* parent) : QWidget(parent), _id(id) {
    setObjectName(QStringLiteral("acct-") + id);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
}

QSize AccountRow::sizeHint() const {
    return {480, rowHeight};
}

QColor AccountRow::codeColor() const {
    return QColor::fromRgba(_state.expiring ? hud::warningRed : hud::accent);
}

QColor AccountRow::ringColor() const {
    return _state.expiring ? QColor::fromRgba(hud::warningRed) : _state.color;
}

void AccountRow::setState(const AccountRowState& state) {
    // The first call always applies, even a state equal to the default one, so the accessible
    // texts and a full repaint happen at least once.
    const bool first = !_stateSet;
    if (!first && state == _state)
        return;
    _stateSet = true;
    // The old state is moved out before the assignment so the comparisons below can still see it.
    AccountRowState previous = std::move(_state);
    _state = state;
    if (state.counterBased) {
        // The button is created the first time a counter-based state arrives and deleted when a
        // later state is not counter-based.
        if (_next == nullptr) {
            _next = new QToolButton(this);
            _next->setObjectName(QStringLiteral("next-") + _id);
            _next->setProperty("variant", QStringLiteral("icon"));
            _next->setIcon(ui::hudIcon(ui::Icon::Refresh, QColor::fromRgba(hud::accent), 24));
            _next->setIconSize(QSize(24, 24));
            _next->setCursor(Qt::PointingHandCursor);
            _next->setToolTip(t(QStringLiteral("Next code")));
            connect(_next, &QToolButton::clicked, this, [this] { emit nextRequested(_id); });
            // Placed now, because the widget may already have had its resize event and resizeEvent
            // will not run again until the size changes.
            placeChildren();
            _next->show();
        }
    } else if (_next != nullptr) {
        delete _next;
        _next = nullptr;
    }
    if (previous.code != state.code)
        setAccessibleDescription(state.code);
    if (previous.title != state.title)
        setAccessibleName(state.title);
    // Most passes only move the countdown: repaint the ring alone then.
    AccountRowState ringOnly = previous;
    ringOnly.secondsLeft = state.secondsLeft;
    ringOnly.ringFraction = state.ringFraction;
    if (!first && ringOnly == state)
        update(ringRect());
    else
        update();
}

QRect AccountRow::ringRect() const {
    const int right = width() - sidePadding;
    return {right - trailingSize, (height() - trailingSize) / 2, trailingSize, trailingSize};
}

QRect AccountRow::codeRect() const {
    // The code ends where the ring or the button begins.
    const int trailingLeft = width() - sidePadding - trailingSize - 12;
    // The code sits lower when a label is present, because the label takes the band from 34 to 50.
    const int codeTop = _state.label.isEmpty() ? 38 : 46;
    return {textLeft, codeTop, qMax(0, trailingLeft - textLeft), 40};
}

void AccountRow::placeChildren() {
    if (_next != nullptr)
        _next->setGeometry(ringRect());
}

void AccountRow::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const RowFonts& fonts = RowFonts::forFont(font());
    // Card: surface at 92% with an accent border at 30%.
    const QRectF card = QRectF(rect()).adjusted(0.5, 4.5, -0.5, -4.5);
    QColor fill = QColor::fromRgba(hud::surface);
    fill.setAlphaF(_hovered ? 1.0f : 0.92f);
    painter.setPen(QPen(hud::withAlpha(hud::accent, _hovered ? 0.5 : 0.3), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(card, 16, 16);

    // Badge: the letter in the account colour on that colour at 18%.
    const QRectF badge(sidePadding, (height() - badgeSize) / 2.0, badgeSize, badgeSize);
    QColor tint = _state.color;
    tint.setAlphaF(0.18f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(badge);
    painter.setFont(fonts.letter);
    painter.setPen(_state.color);
    painter.drawText(badge, Qt::AlignCenter, _state.letter);

    const QRect code = codeRect();
    // QRect::right() is left + width - 1, so title and label get one pixel less than the code.
    const int textWidth = qMax(0, code.right() - textLeft);
    painter.setFont(fonts.title);
    painter.setPen(QColor::fromRgba(hud::text));
    const QFontMetrics titleMetrics(fonts.title);
    painter.drawText(QRect(textLeft, 14, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_state.title, Qt::ElideRight, textWidth));
    if (!_state.label.isEmpty()) {
        painter.setFont(fonts.label);
        painter.setPen(QColor::fromRgba(hud::muted));
        const QFontMetrics labelMetrics(fonts.label);
        painter.drawText(QRect(textLeft, 34, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(_state.label, Qt::ElideRight, textWidth));
    }

    painter.setFont(fonts.code);
    painter.setPen(codeColor());
    painter.drawText(code, Qt::AlignLeft | Qt::AlignVCenter, _state.code);

    if (showsRing()) {
        painter.setFont(font());
        // secondsLeft is capped at 999999 before the int conversion, and the fraction is held
        // between 0 and 1.
        ui::paintCountdownRing(painter, ringRect(), int(qMin<qint64>(_state.secondsLeft, 999999)),
                               qBound(0.0, _state.ringFraction, 1.0), ringColor());
    }
}

void AccountRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _longPressed = false;
    // Starting the timer again restarts it, so each press measures its own 500 ms.
    _longPress.start(longPressMs, this);
}

// Fires only while the button is still held, since release, leave and the context menu all stop
// it; _longPressed then keeps the release from also counting as a tap.
void AccountRow::timerEvent(QTimerEvent* event) {
    if (event->timerId() != _longPress.timerId())
        return QWidget::timerEvent(event);
    _longPress.stop();
    _longPressed = true;
    emit menuRequested(_id);
}

void AccountRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _longPress.stop();
    const bool wasPressed = _pressed;
    _pressed = false;
    // A tap needs a press that started on this row, no long press, and a release inside the row.
    if (wasPressed && !_longPressed && rect().contains(event->position().toPoint()))
        emit tapped(_id);
}

void AccountRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    _longPress.stop();
    // Clearing _pressed keeps the later release from also emitting tapped.
    _pressed = false;
    emit menuRequested(_id);
}

void AccountRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void AccountRow::leaveEvent(QEvent*) {
    _hovered = false;
    // Leaving cancels a pending long press; a release outside the row also fails the rect check,
    // so no tap follows.
    _longPress.stop();
    update();
}

} // namespace keywell
