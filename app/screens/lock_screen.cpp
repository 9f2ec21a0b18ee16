#include "screens/lock_screen.h"

#include "i18n/i18n.h"
#include "screens/keypad_room.h"
#include "screens/pin_pad.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "ui/hud_colors.h"
#include "ui/icons.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace keywell {

LockScreen::LockScreen(Services services, QWidget* parent)
    : QWidget(parent), _services(services), _hint(ui::plainLabel(QString(), this)),
      _message(ui::plainLabel(QString(), this)), _warning(ui::plainLabel(QString(), this)),
      _pad(new PinPad(this)), _dim(new QGraphicsOpacityEffect(_pad)) {
    setObjectName(QStringLiteral("lock-screen"));
    auto* layout = new QVBoxLayout(this);
    layout->setAlignment(Qt::AlignCenter);
    layout->setSpacing(10);

    auto* symbol = ui::plainLabel(QString(), this);
    symbol->setPixmap(
        ui::iconPixmap(ui::Icon::Lock, QColor::fromRgba(hud::accent), 56, devicePixelRatioF()));
    auto* title = ui::plainLabel(t(QStringLiteral("TAVERO Authenticator")), this);
    title->setObjectName(QStringLiteral("placeholder-title"));
    _hint->setObjectName(QStringLiteral("lock-hint"));
    _hint->setStyleSheet(QStringLiteral("font-size: 15px;"));
    _message->setObjectName(QStringLiteral("lock-message"));
    _message->setStyleSheet(QStringLiteral("color: %1; font-size: 14px;")
                                .arg(QColor::fromRgba(hud::warningRed).name()));
    _message->setWordWrap(true);
    _message->setAlignment(Qt::AlignCenter);
    // A fixed width lets the wrapped text ask for the height it needs (a maximum alone leaves
    // the label one line high when a translation wraps).
    _message->setFixedWidth(380);
    _warning->setObjectName(QStringLiteral("lock-warning"));
    _warning->setStyleSheet(
        QStringLiteral("color: %1; font-size: 12px;").arg(QColor::fromRgba(hud::amber).name()));
    for (QLabel* label : {symbol, title, _hint, _message, _warning})
        layout->addWidget(label, 0, Qt::AlignHCenter);
    {
        // The message line keeps its place while empty, so the keypad does not jump.
        QSizePolicy policy = _message->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        _message->setSizePolicy(policy);
    }
    layout->addSpacing(14);
    _gapAbovePad = layout->itemAt(layout->count() - 1)->spacerItem();
    layout->addWidget(_pad, 0, Qt::AlignHCenter);
    _decoration = {symbol, title};

    _dim->setOpacity(1.0);
    _pad->setGraphicsEffect(_dim);
    _pad->setOnChanged([this](const QString& entry) { _typed(entry); });

    connect(_services.lock, &AppLock::changed, this, &LockScreen::_refresh);
    _timer.setInterval(1000);
    connect(&_timer, &QTimer::timeout, this, &LockScreen::_tick);
    _timer.start();
    _setMessage(QString());
    _refresh();
    // After the first frame, so the screen is there behind the verifier's prompt.
    QTimer::singleShot(0, this, [this] { _bio(); });
}

void LockScreen::_refresh() {
    AppLock* lock = _services.lock;
    const int blocked = lock->secondsBlocked();
    _wasBlocked = blocked > 0;
    _hint->setText(blocked > 0
                       ? t(QStringLiteral("Too many wrong PINs. Try again in")) + QLatin1Char(' ') +
                             QString::number(blocked) + QStringLiteral(" s")
                       : t(QStringLiteral("Enter your PIN")));
    const bool warn = lock->eraseAfter10() && lock->failedCount() >= 5;
    _warning->setVisible(warn);
    if (warn)
        _warning->setText(t(QStringLiteral("Wrong PINs")) + QStringLiteral(": ") +
                          QString::number(lock->failedCount()) + QStringLiteral("/10 — ") +
                          t(QStringLiteral("everything is erased at 10")));
    if (lock->biometric())
        _pad->setOnBiometric([this] { _bio(); });
    else
        _pad->setOnBiometric({});
    _pad->setValue(_entry);
    // During a back-off the keypad is dimmed and takes no input; while a PIN is checked it
    // takes none either, so one entry is one attempt.
    _dim->setOpacity(blocked > 0 ? 0.35 : 1.0);
    _pad->setEnabled(blocked == 0 && !_checking);
    // The keyboard goes back to the keypad when it takes input again (a disabled pad lost it).
    if (_pad->isEnabled() && isVisible())
        _takeFocus();
}

void LockScreen::_takeFocus() {
    QWidget* focused = QApplication::focusWidget();
    if (focused != _pad && (focused == nullptr || !_pad->isAncestorOf(focused)))
        _pad->setFocus(Qt::OtherFocusReason);
}

void LockScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_pad->isEnabled())
        _takeFocus();
}

void LockScreen::_tick() {
    // While a back-off runs, and once more on the tick at which it has ended.
    if (_wasBlocked || _services.lock->secondsBlocked() > 0)
        _refresh();
}

void LockScreen::_setMessage(const QString& message) {
    _message->setText(message);
    _message->setVisible(!message.isEmpty());
}

void LockScreen::_typed(const QString& entry) {
    if (_checking)
        return;
    _entry = entry;
    _pad->setValue(_entry);
    if (_entry.size() == _pad->length()) {
        _checking = true;
        _pad->setEnabled(false);
        _try(_entry);
    }
}

QCoro::Task<void> LockScreen::_try(QString pin) {
    QPointer<LockScreen> self(this);
    const Services services = _services;
    auto trying = services.lock->tryPin(pin, [services]() -> QCoro::Task<void> {
        auto wipingVault = services.vault->wipe();
        co_await wipingVault;
        auto wipingApprovals = services.approvals->wipe();
        co_await wipingApprovals;
    });
    // The root replaces this screen as soon as an erase has cleared the lock; the message then
    // goes on the root, so the user learns why the PIN setup is back.
    const QPointer<QWidget> root(ui::overlayHost(this));
    PinResult result;
    try {
        result = co_await trying;
    } catch (const std::exception&) {
        if (self) {
            self->_checking = false;
            self->_entry.clear();
            self->_setMessage(t(QStringLiteral("The PIN could not be checked. Try again.")));
            self->_refresh();
        }
        co_return;
    }
    if (!self) {
        if (result == PinResult::wiped && root)
            ui::MessageBar::show(
                root, t(QStringLiteral("Too many wrong PINs — everything in this app was erased.")),
                8000);
        co_return;
    }
    _checking = false;
    _entry.clear();
    switch (result) {
    case PinResult::ok:
    case PinResult::blocked:
        _setMessage(QString());
        break;
    case PinResult::wrong:
        _setMessage(t(QStringLiteral("Wrong PIN.")));
        break;
    case PinResult::wiped:
        _setMessage(t(QStringLiteral("Too many wrong PINs — everything in this app was erased.")));
        break;
    }
    _refresh();
}

QCoro::Task<void> LockScreen::_bio() {
    if (!_services.lock->biometric() || _bioRunning)
        co_return;
    QPointer<LockScreen> self(this);
    const QString reason = t(QStringLiteral("Unlock TAVERO Authenticator"));
    // Not every reader has a prompt of its own (fprintd has none): say here what it is for.
    _bioRunning = true;
    _hint->setText(reason);
    // A refusal shows nothing: the PIN stays available.
    auto asking = _services.lock->unlockWithBiometric(reason);
    co_await asking;
    if (!self)
        co_return;
    _bioRunning = false;
    _refresh();
}

LockScreen::~LockScreen() {
    // The lock may have opened by PIN while the reader still waits for a finger.
    if (_bioRunning && AppLock::biometricCancel)
        AppLock::biometricCancel();
}

void LockScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    makeRoomForKeypad(this, static_cast<QVBoxLayout*>(layout()), _pad, _decoration, _gapAbovePad);
}

} // namespace keywell
