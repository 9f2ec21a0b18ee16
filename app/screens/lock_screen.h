#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QTimer>
#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QSpacerItem;

namespace keywell {

class PinPad;

// The screen of a locked app: the hint with the back-off countdown, the message, the warning
// line from the fifth wrong PIN when erase is on, and the keypad (dimmed and deaf during a
// back-off, deaf while a PIN is checked). The sixth digit tries the PIN; the root replaces the
// screen when the lock opens or everything was erased.
class LockScreen final : public QWidget {
    Q_OBJECT
public:
    explicit LockScreen(Services services, QWidget* parent = nullptr);
    ~LockScreen() override;

    PinPad* pad() const { return _pad; }

protected:
    void showEvent(QShowEvent* event) override;
    // The keypad takes smaller keys when the window is short (or the scale large).
    void resizeEvent(QResizeEvent* event) override;

private:
    void _refresh();
    void _takeFocus();
    void _tick();
    void _typed(const QString& entry);
    QCoro::Task<void> _try(QString pin);
    QCoro::Task<void> _bio();
    void _setMessage(const QString& message);

    Services _services;
    QString _entry;
    QTimer _timer;
    bool _wasBlocked = false;
    bool _bioRunning = false;
    // A PIN check runs: the keypad takes nothing until its result has arrived.
    bool _checking = false;
    QLabel* _hint;
    QLabel* _message;
    QLabel* _warning;
    PinPad* _pad;
    // What gives way on a short screen so the keypad fits.
    QList<QWidget*> _decoration;
    QSpacerItem* _gapAbovePad = nullptr;
    QGraphicsOpacityEffect* _dim;
};

} // namespace keywell
