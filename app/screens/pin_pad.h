#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QGridLayout;
class QPushButton;

namespace keywell {

// The six-digit keypad with its row of entry dots. It holds no entry of its own: the owner gives
// the value and hears every key press through onChanged, which carries the new entry text.
// Keys "pin-0" .. "pin-9", "pin-del" and "pin-bio"; without a biometric handler the biometric
// key is an empty, disabled space, so "0" stays in the middle column. The pad takes the keyboard
// too (digits of the main row and the number block, Backspace, Escape to clear) by pressing its
// own keys, so typed input follows the same rules as clicks.
class PinPad final : public QWidget {
    Q_OBJECT
public:
    using Changed = std::function<void(const QString&)>;
    using Biometric = std::function<void()>;

    explicit PinPad(QWidget* parent = nullptr, int length = 6);

    void setValue(const QString& value);
    QString value() const { return _value; }
    int length() const { return _length; }
    void setOnChanged(Changed onChanged) { _onChanged = std::move(onChanged); }
    // An empty handler takes the biometric key away.
    void setOnBiometric(Biometric onBiometric);
    // Sizes the keys so the whole pad fits `height` (between a small and the full key size; the
    // rows always keep a gap), so a short window or a large scale still shows the "0". The pad
    // does so itself whenever it is resized, wherever it is laid out (a screen, a dialog).
    void fitHeight(int height);
    int keySize() const { return _keySize; }
    // The pad's height with keys of `keySize`.
    int heightFor(int keySize) const;
    // The pad with its full keys: what it takes where there is room.
    QSize sizeHint() const override;
    // The pad with its smallest keys: what a screen may shrink it to.
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void _press(const QString& next);
    void _applyKeySize(int size);
    void _update();

    int _length;
    QString _value;
    Changed _onChanged;
    Biometric _onBiometric;
    QWidget* _dots;
    QList<QPushButton*> _digits;
    QPushButton* _delete;
    QPushButton* _bio;
    QGridLayout* _grid = nullptr;
    int _keySize = 0;
};

} // namespace keywell
