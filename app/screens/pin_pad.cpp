/*
 * Draws and drives the keypad. A dots widget reads the pad's length, value and focus to paint. A
 * grid holds ten digit keys plus the biometric and delete keys. Digit and delete presses, whether
 * clicked or typed, and Escape's clear become a proposed entry passed to the owner's onChanged;
 * the pad itself does not change. The owner answers through setValue, whose _update enables or
 * disables keys by how full the entry is. fitHeight picks the key size by stepping down from the
 * full size until heightFor fits, and _applyKeySize rewrites fixed sizes, spacings and the style
 * sheet to match.
 */
#include "screens/pin_pad.h"

#include "i18n/i18n.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace keywell {

namespace {

constexpr int fullKeySize = 68;
constexpr int smallestKeySize = 24;

// The entry dots: filled for each digit entered, outlined for the rest.
class PinDots final : public QWidget {
public:
    PinDots(const PinPad* pad, QWidget* parent) : QWidget(parent), _pad(pad) {
        setObjectName(QStringLiteral("pin-dots"));
        setFixedHeight(28);
    }
    QSize sizeHint() const override { return {_pad->length() * 30, 28}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int count = _pad->length();
        const int step = 30;
        // Centres the row of 30 px slots; in a 200 px wide widget with six dots, left is (200 -
        // 180) / 2 = 10.
        const int left = (width() - count * step) / 2;
        const QColor accent = QColor::fromRgba(hud::accent);
        // The keyboard's place: a ring around the dots while the pad takes the typed digits.
        if (_pad->hasFocus()) {
            painter.setPen(QPen(accent, 2));
            painter.setBrush(Qt::NoBrush);
            painter.drawRoundedRect(QRectF(left + 1, 1, count * step - 2, height() - 2), 13, 13);
        }
        for (int i = 0; i < count; ++i) {
            const QRectF dot(left + i * step + 8, height() / 2.0 - 7, 14, 14);
            // Dots with an index below the value's length are filled, so with two digits typed,
            // dots 0 and 1 are filled and the other four are outlined.
            if (i < _pad->value().size()) {
                painter.setPen(Qt::NoPen);
                painter.setBrush(accent);
            } else {
                painter.setPen(QPen(QColor::fromRgba(hud::muted), 1.6));
                painter.setBrush(Qt::NoBrush);
            }
            painter.drawEllipse(dot);
        }
    }

private:
    const PinPad* _pad;
};

QPushButton* makeKey(const QString& name, QWidget* parent) {
    auto* key = new QPushButton(parent);
    key->setObjectName(QStringLiteral("pin-") + name);
    key->setProperty("variant", QStringLiteral("pin-key"));
    // Reached by Tab (Space presses it), never taken by a click, so the typed digits keep going
    // to the pad.
    key->setFocusPolicy(Qt::TabFocus);
    key->setCursor(Qt::PointingHandCursor);
    return key;
}

} // namespace

PinPad::PinPad(QWidget* parent, int length) : QWidget(parent), _length(length) {
    setObjectName(QStringLiteral("pin-pad"));
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(t(QStringLiteral("Enter your PIN")));
    const QColor text = QColor::fromRgba(hud::text);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(22);
    _dots = new PinDots(this, this);
    layout->addWidget(_dots, 0, Qt::AlignHCenter);

    auto* grid = new QGridLayout;
    _grid = grid;
    // Keys 1 to 9 fill rows 0 to 2 left to right at ((digit-1)/3, (digit-1)%3), so 5 lands at row
    // 1, column 1; 0 sits at row 3, column 1, between the biometric and delete keys.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton* key = makeKey(QString::number(digit), this);
        key->setText(QString::number(digit));
        key->setAccessibleName(QString::number(digit));
        connect(key, &QPushButton::clicked, this, [this, digit] {
            // A click on a full entry proposes nothing; otherwise the proposal is the current
            // value plus the digit, and only the owner's setValue changes _value.
            if (_value.size() < _length)
                _press(_value + QString::number(digit));
        });
        _digits.append(key);
        if (digit == 0)
            grid->addWidget(key, 3, 1);
        else
            grid->addWidget(key, (digit - 1) / 3, (digit - 1) % 3);
    }
    _bio = makeKey(QStringLiteral("bio"), this);
    connect(_bio, &QPushButton::clicked, this, [this] {
        if (_onBiometric)
            _onBiometric();
    });
    grid->addWidget(_bio, 3, 0);
    _delete = makeKey(QStringLiteral("del"), this);
    _delete->setIcon(ui::hudIcon(ui::Icon::Backspace, text, 26));
    _delete->setIconSize(QSize(26, 26));
    _delete->setAccessibleName(t(QStringLiteral("Delete")));
    connect(_delete, &QPushButton::clicked, this, [this] {
        if (!_value.isEmpty())
            _press(_value.chopped(1));
    });
    grid->addWidget(_delete, 3, 2);
    layout->addLayout(grid);
    layout->setAlignment(grid, Qt::AlignHCenter);
    // Starting without a handler disables the biometric key, and through _update it sets every
    // key's enabled state before the owner gives a value.
    setOnBiometric({});
    _applyKeySize(fullKeySize);
}

int PinPad::heightFor(int size) const {
    // The dots, the gap under them, four rows and the three gaps between them.
    const int gap = qMax(6, size * 14 / fullKeySize);
    return _dots->sizeHint().height() + qMax(10, size * 22 / fullKeySize) + 4 * size + 3 * gap;
}

void PinPad::fitHeight(int height) {
    int size = fullKeySize;
    // Steps down by 2 from 68 and stops at 24 even if that still does not fit, so keys never get
    // smaller than that.
    while (size > smallestKeySize && heightFor(size) > height)
        size -= 2;
    // Skipping an unchanged size avoids rebuilding the style sheet and calling updateGeometry on
    // every resize.
    if (size != _keySize)
        _applyKeySize(size);
}

QSize PinPad::sizeHint() const {
    const int gap = qMax(10, fullKeySize * 22 / fullKeySize);
    return {std::max(3 * fullKeySize + 2 * gap, _dots->sizeHint().width()), heightFor(fullKeySize)};
}

QSize PinPad::minimumSizeHint() const {
    // At size 24, 24*22/68 is 7, so the floor of 10 applies and the width is 3*24 + 2*10 = 92
    // unless the dots row is wider.
    const int gap = qMax(10, smallestKeySize * 22 / fullKeySize);
    return {std::max(3 * smallestKeySize + 2 * gap, _dots->sizeHint().width()),
            heightFor(smallestKeySize)};
}

void PinPad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight(height());
}

void PinPad::_applyKeySize(int size) {
    _keySize = size;
    for (QPushButton* key : _digits)
        key->setFixedSize(size, size);
    _bio->setFixedSize(size, size);
    _delete->setFixedSize(size, size);
    _grid->setHorizontalSpacing(qMax(10, size * 22 / fullKeySize));
    _grid->setVerticalSpacing(qMax(6, size * 14 / fullKeySize));
    static_cast<QVBoxLayout*>(layout())->setSpacing(qMax(10, size * 22 / fullKeySize));
    const QColor text = QColor::fromRgba(hud::text);
    // Rebuilt on each size change because it embeds the corner radius (half the key, making round
    // keys) and the font size (24/68 of the key, at least 16).
    setStyleSheet(
        QStringLiteral("QPushButton[variant=\"pin-key\"] { background: %1; color: %2; border: 1px "
                       "solid %3; border-radius: %4px; font-size: %8px; font-weight: 600; padding: "
                       "0; }"
                       "QPushButton[variant=\"pin-key\"]:hover { border-color: %5; }"
                       "QPushButton[variant=\"pin-key\"]:pressed { background: %6; }"
                       "QPushButton[variant=\"pin-key\"]:disabled { color: %7; }"
                       "QPushButton[variant=\"pin-key\"]:focus { border: 2px solid %5; }"
                       "QPushButton#pin-bio:disabled, QPushButton#pin-del { background: "
                       "transparent; border: none; }")
            .arg(QColor::fromRgba(hud::surface).name(), text.name(),
                 QColor::fromRgba(hud::outline).name())
            .arg(size / 2)
            .arg(QColor::fromRgba(hud::accent).name(), QColor::fromRgba(hud::surfaceHighest).name(),
                 QColor::fromRgba(hud::muted).name())
            .arg(qMax(16, size * 24 / fullKeySize)));
    updateGeometry();
}

void PinPad::setValue(const QString& value) {
    _value = value;
    // Setting a value never calls onChanged; only key presses do, so the owner can set the value
    // from inside its own handler without recursion.
    _update();
}

void PinPad::setOnBiometric(Biometric onBiometric) {
    _onBiometric = std::move(onBiometric);
    if (_onBiometric) {
        _bio->setIcon(ui::hudIcon(ui::Icon::Fingerprint, QColor::fromRgba(hud::accent), 30));
        _bio->setIconSize(QSize(30, 30));
        _bio->setAccessibleName(t(QStringLiteral("Fingerprint")));
    } else {
        _bio->setIcon(QIcon());
        _bio->setAccessibleName(QString());
    }
    _update();
}

void PinPad::keyPressEvent(QKeyEvent* event) {
    // The keyboard presses the keys themselves, so a key that takes no input (entry full, pad
    // disabled during a back-off or a check) refuses a typed digit as it refuses a click.
    const int key = event->key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9 &&
        (event->modifiers() & ~Qt::KeypadModifier & ~Qt::ShiftModifier) == Qt::NoModifier) {
        // click() does nothing on a disabled button, which is how a full entry or a disabled pad
        // refuses typed digits.
        _digits.at(key - Qt::Key_0)->click();
        return;
    }
    if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
        _delete->click();
        return;
    }
    // Escape clears what was typed; with nothing typed it goes to the screen or dialog around
    // the pad, which leaves where it can be left.
    if (key == Qt::Key_Escape && !_value.isEmpty() && _delete->isEnabled()) {
        _press(QString());
        return;
    }
    QWidget::keyPressEvent(event);
}

void PinPad::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    _dots->update();
}

void PinPad::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    _dots->update();
}

void PinPad::_press(const QString& next) {
    if (_onChanged)
        _onChanged(next);
}

void PinPad::_update() {
    const bool room = _value.size() < _length;
    // A key about to refuse input hands the keyboard back to the pad rather than let Qt move
    // it to whatever control comes next.
    if (QWidget* focused = QApplication::focusWidget();
        !room && focused != nullptr && focused != _delete && isAncestorOf(focused))
        setFocus();
    for (QPushButton* key : std::as_const(_digits))
        key->setEnabled(room);
    _delete->setEnabled(!_value.isEmpty());
    _bio->setEnabled(static_cast<bool>(_onBiometric));
    _bio->setCursor(_onBiometric ? Qt::PointingHandCursor : Qt::ArrowCursor);
    _dots->update();
}

} // namespace keywell
