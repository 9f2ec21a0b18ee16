#include "account_row.h"

#include "i18n/i18n.h"
#include "ui/countdown_ring.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QToolButton>

namespace keywell {

namespace {
constexpr int rowHeight = 96;
constexpr int badgeSize = 44;
constexpr int sidePadding = 18;
constexpr int longPressMs = 500;

QFont codeFont(const QFont& base) {
    QFont font = base;
    font.setPixelSize(30);
    font.setWeight(QFont::ExtraBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    font.setStyleHint(QFont::Monospace, QFont::PreferDefault);
    return font;
}
} // namespace

AccountRow::AccountRow(const QString& id, QWidget* parent)
    : QWidget(parent), _id(id), _code(new QLabel(this)) {
    setObjectName(QStringLiteral("acct-") + id);
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(rowHeight);
    _code->setObjectName(QStringLiteral("code-") + id);
    _code->setProperty("role", QStringLiteral("code"));
    _code->setProperty("expiring", false);
    _code->setFont(codeFont(font()));
    _code->setAttribute(Qt::WA_TransparentForMouseEvents);
    _longPress.setSingleShot(true);
    _longPress.setInterval(longPressMs);
    connect(&_longPress, &QTimer::timeout, this, [this] {
        _longPressed = true;
        emit menuRequested(_id);
    });
}

QSize AccountRow::sizeHint() const {
    return {480, rowHeight};
}

void AccountRow::setState(const AccountRowState& state) {
    const bool first = _ring == nullptr && _next == nullptr;
    if (!first && state == _state)
        return;
    const bool namesChanged = state.title != _state.title || state.label != _state.label ||
                              state.letter != _state.letter || state.color != _state.color;
    const bool layoutChanged = first || state.label.isEmpty() != _state.label.isEmpty() ||
                               state.counterBased != _state.counterBased;
    _state = state;
    if (_code->text() != state.code)
        _code->setText(state.code);
    if (_code->property("expiring").toBool() != state.expiring) {
        // The style sheet colours the code; re-polish so it sees the changed property.
        _code->setProperty("expiring", state.expiring);
        _code->style()->unpolish(_code);
        _code->style()->polish(_code);
    }
    if (state.counterBased) {
        delete _ring;
        _ring = nullptr;
        if (_next == nullptr) {
            _next = new QToolButton(this);
            _next->setObjectName(QStringLiteral("next-") + _id);
            _next->setProperty("variant", QStringLiteral("icon"));
            _next->setIcon(ui::hudIcon(ui::Icon::Refresh, QColor::fromRgba(hud::accent), 24));
            _next->setIconSize(QSize(24, 24));
            _next->setCursor(Qt::PointingHandCursor);
            _next->setToolTip(t(QStringLiteral("Next code")));
            connect(_next, &QToolButton::clicked, this, [this] { emit nextRequested(_id); });
            _next->show();
        }
    } else {
        delete _next;
        _next = nullptr;
        if (_ring == nullptr) {
            _ring = new ui::CountdownRing(this);
            _ring->setObjectName(QStringLiteral("ring-") + _id);
            _ring->show();
        }
        _ring->setState(int(qMin<qint64>(state.secondsLeft, 999999)), state.ringFraction,
                        state.expiring ? QColor::fromRgba(hud::warningRed) : state.color);
    }
    if (layoutChanged)
        placeChildren();
    if (namesChanged)
        update();
}

void AccountRow::placeChildren() {
    const int textLeft = sidePadding + badgeSize + 16;
    const int right = width() - sidePadding;
    QWidget* trailing = _ring != nullptr ? static_cast<QWidget*>(_ring) : _next;
    int trailingLeft = right;
    if (trailing != nullptr) {
        const QSize size = _ring != nullptr ? _ring->size() : QSize(40, 40);
        if (_next != nullptr)
            _next->setFixedSize(size);
        trailing->move(right - size.width(), (height() - size.height()) / 2);
        trailingLeft = right - size.width() - 12;
    }
    const int codeTop = _state.label.isEmpty() ? 38 : 46;
    _code->setGeometry(textLeft, codeTop, qMax(0, trailingLeft - textLeft), 40);
}

void AccountRow::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void AccountRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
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
    QFont letterFont = font();
    letterFont.setPixelSize(19);
    letterFont.setWeight(QFont::Bold);
    painter.setFont(letterFont);
    painter.setPen(_state.color);
    painter.drawText(badge, Qt::AlignCenter, _state.letter);

    const int textLeft = sidePadding + badgeSize + 16;
    const int textWidth = qMax(0, _code->geometry().right() - textLeft);
    QFont titleFont = font();
    titleFont.setPixelSize(15);
    titleFont.setWeight(QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    painter.setFont(titleFont);
    painter.setPen(QColor::fromRgba(hud::text));
    const QFontMetrics titleMetrics(titleFont);
    painter.drawText(QRect(textLeft, 14, textWidth, 22), Qt::AlignLeft | Qt::AlignVCenter,
                     titleMetrics.elidedText(_state.title, Qt::ElideRight, textWidth));
    if (!_state.label.isEmpty()) {
        QFont labelFont = font();
        labelFont.setPixelSize(12);
        painter.setFont(labelFont);
        painter.setPen(QColor::fromRgba(hud::muted));
        const QFontMetrics labelMetrics(labelFont);
        painter.drawText(QRect(textLeft, 34, textWidth, 16), Qt::AlignLeft | Qt::AlignVCenter,
                         labelMetrics.elidedText(_state.label, Qt::ElideRight, textWidth));
    }
}

void AccountRow::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    _pressed = true;
    _longPressed = false;
    _longPress.start();
}

void AccountRow::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    _longPress.stop();
    const bool wasPressed = _pressed;
    _pressed = false;
    if (wasPressed && !_longPressed && rect().contains(event->position().toPoint()))
        emit tapped(_id);
}

void AccountRow::contextMenuEvent(QContextMenuEvent* event) {
    event->accept();
    _longPress.stop();
    _pressed = false;
    emit menuRequested(_id);
}

void AccountRow::enterEvent(QEnterEvent*) {
    _hovered = true;
    update();
}

void AccountRow::leaveEvent(QEvent*) {
    _hovered = false;
    _longPress.stop();
    update();
}

} // namespace keywell
