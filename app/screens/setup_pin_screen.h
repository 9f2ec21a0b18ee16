#pragma once

#include "screens/services.h"

#include <QCoroTask>
#include <QWidget>

class QLabel;
class QSpacerItem;

namespace keywell {

class PinPad;

// "Protect your codes": the new PIN entered twice on the keypad, then the offer of biometric
// unlock. The first form is the root's home while no PIN exists; the change form is pushed from
// the settings (pushChange) and closes itself once the new PIN is stored.
class SetupPinScreen final : public QWidget {
    Q_OBJECT
public:
    SetupPinScreen(Services services, bool change, QWidget* parent = nullptr);

    // Pushes the change form above `context` and returns when it has closed.
    static QCoro::Task<void> pushChange(QWidget* context, Services services);

    // True from the moment the PIN is stored until the biometric offer has been answered: the
    // root keeps this screen meanwhile, so the offer is seen.
    bool holdsHome() const { return _holding; }
    PinPad* pad() const { return _pad; }

signals:
    // The PIN is stored and the offer answered.
    void finished();

protected:
    void showEvent(QShowEvent* event) override;
    // The keypad takes smaller keys when the window is short (or the scale large).
    void resizeEvent(QResizeEvent* event) override;

private:
    void _typed(const QString& entry);
    QCoro::Task<void> _store(QString pin);
    void _update();

    Services _services;
    bool _change;
    QString _entry;
    QString _first;
    QString _message;
    bool _holding = false;
    QLabel* _instruction;
    QLabel* _messageLabel;
    PinPad* _pad;
    // What gives way on a short screen so the keypad fits.
    QList<QWidget*> _decoration;
    QSpacerItem* _gapAbovePad = nullptr;
};

} // namespace keywell
