/*
 * Runs the PIN setup and change flow. The keypad passes each entry to _typed, which keeps the
 * first full PIN, compares the second with it, and starts _store on a match. _store saves the PIN
 * through the AppLock. Where biometric unlock is available, it then offers it and saves the
 * choice, and finally emits finished. _holding stays set for that whole stretch, and keypad input
 * is ignored meanwhile. _update redraws the instruction, the message and the keypad from _entry,
 * _first and _message after each change.
 */
#include "screens/setup_pin_screen.h"

#include "i18n/i18n.h"
#include "screens/keypad_room.h"
#include "screens/pin_pad.h"
#include "store/app_lock.h"
#include "ui/dialog.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/page.h"
#include "ui/plain_text.h"

#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace keywell {

SetupPinScreen::SetupPinScreen(Services services, bool change, QWidget* parent)
    : QWidget(parent), _services(services), _change(change),
      _instruction(ui::plainLabel(QString(), this)), _messageLabel(ui::plainLabel(QString(), this)),
      _pad(new PinPad(this)) {
    setObjectName(QStringLiteral("pin-setup"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(10);
    auto* symbol = ui::plainLabel(QString(), this);
    symbol->setPixmap(
        ui::iconPixmap(ui::Icon::Shield, QColor::fromRgba(hud::accent), 56, devicePixelRatioF()));
    auto* title = ui::plainLabel(t(QStringLiteral("Protect your codes")), this);
    title->setObjectName(QStringLiteral("placeholder-title"));
    _instruction->setObjectName(QStringLiteral("pin-instruction"));
    _instruction->setStyleSheet(QStringLiteral("font-size: 15px;"));
    _messageLabel->setObjectName(QStringLiteral("pin-message"));
    _messageLabel->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                                     .arg(QColor::fromRgba(hud::warningRed).name()));
    for (QLabel* label : {symbol, title, _instruction, _messageLabel})
        layout->addWidget(label, 0, Qt::AlignHCenter);
    {
        // The message line keeps its place while empty, so the keypad does not jump.
        QSizePolicy policy = _messageLabel->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _messageLabel->setSizePolicy(policy);
    }
    layout->addSpacing(14);
    // The spacing just added is the layout's last item, so this takes its spacer; resizeEvent
    // hands it with _decoration to makeRoomForKeypad.
    _gapAbovePad = layout->itemAt(layout->count() - 1)->spacerItem();
    layout->addWidget(_pad, 0, Qt::AlignHCenter);
    _decoration = {symbol, title};
    // The keypad passes its whole current entry on each change, not a single digit, and _typed
    // compares its size with the pad's length.
    _pad->setOnChanged([this](const QString& entry) { _typed(entry); });
    _update();
}

void SetupPinScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The keyboard types the PIN at once; Tab reaches the keys one by one.
    _pad->setFocus(Qt::OtherFocusReason);
}

QCoro::Task<void> SetupPinScreen::pushChange(QWidget* context, Services services) {
    auto* page = new ui::Page(context, t(QStringLiteral("Change PIN")));
    page->setObjectName(QStringLiteral("change-pin"));
    auto* screen = new SetupPinScreen(services, true, page);
    page->body()->addWidget(screen, 1);
    // finished comes only after the PIN is stored and the biometric offer settled, so the page
    // stays open through the offer.
    connect(screen, &SetupPinScreen::finished, page, [page] { page->close(); });
    auto showing = page->exec();
    co_await showing;
}

void SetupPinScreen::_update() {
    _instruction->setText(_first.isEmpty() ? t(QStringLiteral("Choose a 6-digit PIN"))
                                           : t(QStringLiteral("Enter the same PIN again")));
    _messageLabel->setText(_message);
    _messageLabel->setVisible(!_message.isEmpty());
    // The pad shows _entry, so clearing _entry in _typed also empties the keypad.
    _pad->setValue(_entry);
}

// Example with a pad length of 6: typing 123456 moves it to _first and clears the entry, switching
// the instruction. Typing 123450 next clears both and shows the mismatch message, back at the
// first step. Typing 123456 instead starts _store.
void SetupPinScreen::_typed(const QString& entry) {
    if (_holding)
        return;
    _entry = entry;
    // Shorter entries are only kept and shown; nothing is compared until the pad's full length is
    // reached.
    if (_entry.size() == _pad->length()) {
        if (_first.isEmpty()) {
            _first = _entry;
            _entry.clear();
            _message.clear();
        } else if (_entry != _first) {
            _first.clear();
            _entry.clear();
            _message = t(QStringLiteral("The PINs did not match — start again."));
        } else {
            const QString pin = _entry;
            _entry.clear();
            // _store is not awaited here; its own _holding flag and disabled pad block further
            // input until it ends.
            _store(pin);
        }
    }
    _update();
}

QCoro::Task<void> SetupPinScreen::_store(QString pin) {
    // The screen can be destroyed while a wait is pending, so each step after an await checks self
    // before touching members.
    QPointer<SetupPinScreen> self(this);
    AppLock* lock = _services.lock;
    // Set before the first wait, so digits arriving while storing are dropped by _typed and
    // holdsHome reports true to the root.
    _holding = true;
    _pad->setEnabled(false);
    try {
        auto storing = lock->setPin(pin);
        co_await storing;
    } catch (const std::exception&) {
        if (self) {
            self->_holding = false;
            self->_pad->setEnabled(true);
            self->_pad->setFocus(Qt::OtherFocusReason);
            // A failed save sends the user back to choosing the first PIN, with finished not
            // emitted.
            self->_first.clear();
            self->_message = t(QStringLiteral("The PIN could not be saved. Try again."));
            self->_update();
        }
        co_return;
    }
    if (!self)
        co_return;
    auto asking = AppLock::biometricAvailable();
    const bool available = co_await asking;
    // Without biometrics, or once the screen is gone, the flow goes straight to the end.
    if (available && self) {
        auto* offer = new ui::Dialog(self, t(QStringLiteral("Use fingerprint or face to unlock?")),
                                     t(QStringLiteral("You can still use your PIN at any time.")));
        offer->setObjectName(QStringLiteral("biometric-offer"));
        offer->addButton(t(QStringLiteral("Not now")), QString(), ui::Dialog::ButtonStyle::Text);
        offer->addButton(t(QStringLiteral("Yes")), QStringLiteral("yes"),
                         ui::Dialog::ButtonStyle::Filled);
        auto answering = offer->exec();
        const QString answer = co_await answering;
        // Any answer other than yes leaves biometric unlock off.
        if (answer == QLatin1String("yes")) {
            auto confirming = AppLock::biometricAuth(t(QStringLiteral("Confirm it is you")));
            const bool confirmed = co_await confirming;
            // The setting is saved only after a successful biometric check, so a failed or
            // cancelled check leaves it off.
            if (confirmed) {
                try {
                    auto saving = lock->saveSettings({.biometric = true});
                    co_await saving;
                } catch (const std::exception&) {
                    // Biometric unlock stays off; the PIN is stored and works.
                }
            }
        }
    }
    if (!self)
        co_return;
    _holding = false;
    _first.clear();
    _pad->setEnabled(true);
    _pad->setFocus(Qt::OtherFocusReason);
    _update();
    // Reached only after the PIN was stored; a failed PIN save returned earlier without emitting.
    emit finished();
}

void SetupPinScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    makeRoomForKeypad(this, static_cast<QVBoxLayout*>(layout()), _pad, _decoration, _gapAbovePad);
}

} // namespace keywell
