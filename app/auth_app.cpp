#include "auth_app.h"

#include "app_shortcuts.h"
#include "home_shell.h"
#include "i18n/i18n.h"
#include "screens/clipboard_clearing.h"
#include "screens/lock_screen.h"
#include "screens/setup_pin_screen.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "ui/host_window.h"
#include "ui/message_bar.h"
#include "ui/overlay.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace keywell {

AuthApp::AuthApp(Services services, QWidget* parent)
    : QWidget(parent), _services(services), _dark(buildHudTheme(Brightness::Dark)),
      _light(buildHudTheme(Brightness::Light)) {
    setObjectName(QStringLiteral("app-root"));
    ui::markOverlayHost(this);
    for (QObject* service :
         {static_cast<QObject*>(_services.vault), static_cast<QObject*>(_services.lock),
          static_cast<QObject*>(_services.approvals)})
        service->setParent(this);
    // The dark look whatever the system's appearance; the light one is built but not shown.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setPalette(_dark.palette);
    setStyleSheet(_dark.styleSheet);
    // Qt's own texts stay in US English; only the app's texts are translated.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    installAppShortcuts(this);
    connect(_services.lock, &AppLock::changed, this, [this] { _showHome(false); });
    connect(&appLang(), &AppLanguage::changed, this, &AuthApp::_retranslate);
    _showHome(true);
}

AuthApp::~AuthApp() {
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
}

AuthApp::Home AuthApp::_chooseHome() const {
    if (!_startError.isEmpty())
        return Home::StartError;
    if (!_services.lock->hasPin())
        return Home::PinSetup;
    if (_services.lock->locked())
        return Home::Lock;
    return Home::Shell;
}

void AuthApp::_showHome(bool force) {
    Home kind = _chooseHome();
    // PIN set-up stays until its biometric offer has been answered, so the offer is seen.
    if (!force && _homeKind == Home::PinSetup && kind != Home::PinSetup && _home != nullptr &&
        static_cast<SetupPinScreen*>(_home)->holdsHome())
        return;
    if (!force && kind == _homeKind)
        return;
    const int tab = _homeKind == Home::Shell && kind == Home::Shell && _home != nullptr
                        ? static_cast<HomeShell*>(_home)->currentTab()
                        : int(HomeShell::CodesTab);
    QWidget* next = nullptr;
    switch (kind) {
    case Home::PinSetup: {
        auto* setup = new SetupPinScreen(_services, /*change=*/false, this);
        connect(setup, &SetupPinScreen::finished, this, [this] { _showHome(false); });
        next = setup;
        break;
    }
    case Home::Lock:
        next = new LockScreen(_services, this);
        break;
    case Home::Shell:
        next = new HomeShell(_services, this, tab);
        break;
    case Home::StartError: {
        next = new QWidget(this);
        next->setObjectName(QStringLiteral("start-error"));
        auto* layout = new QVBoxLayout(next);
        layout->setAlignment(Qt::AlignCenter);
        auto* text = new QLabel(_startError, next);
        text->setObjectName(QStringLiteral("placeholder-text"));
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignCenter);
        text->setMaximumWidth(480);
        layout->addWidget(text);
        break;
    }
    case Home::None:
        break;
    }
    // No sign-in requests are fetched while the app is locked (or has no PIN yet); the next
    // shell starts polling again after its first frame.
    if (kind != Home::Shell)
        _services.approvals->stop();
    if (kind == Home::Lock) {
        // Nothing of the unlocked app stays in sight or on the clipboard: a message of the shell
        // is not drawn over the lock screen, and a code the app copied is taken back.
        if (ui::MessageBar* bar = ui::MessageBar::current(this))
            bar->dismiss();
        clearCopiedCode();
    }
    // Replacing the home drops the old screen with its state and timers.
    if (_home != nullptr) {
        layout()->removeWidget(_home);
        delete _home;
    }
    _home = next;
    _homeKind = kind;
    if (_home != nullptr) {
        layout()->addWidget(_home);
        _home->show();
    }
}

void AuthApp::setStartError(const QString& message) {
    _startError = message;
    _showHome(true);
}

void AuthApp::_retranslate() {
    if (QWidget* top = ui::hostWindow(this); top != nullptr && top != this)
        top->setWindowTitle(t(QStringLiteral("TAVERO Authenticator")));
    _showHome(true);
}

void AuthApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _watchWindow();
}

void AuthApp::_watchWindow() {
    // The window that shows the root, also through the zoom view that embeds it.
    QWidget* top = ui::hostWindow(this);
    if (top == _watchedWindow)
        return;
    if (_watchedWindow)
        _watchedWindow->removeEventFilter(this);
    _watchedWindow = top;
    top->installEventFilter(this);
    if (top != this)
        top->setWindowTitle(t(QStringLiteral("TAVERO Authenticator")));
}

bool AuthApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (_watchedWindow->isMinimized())
                appHidden();
            else if (_watchedWindow->isVisible())
                appResumed();
            break;
        case QEvent::Hide:
            appHidden();
            break;
        case QEvent::Show:
            if (!_watchedWindow->isMinimized())
                appResumed();
            break;
        default:
            // Losing focus ("inactive") changes nothing.
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void AuthApp::appHidden() {
    if (_away)
        return;
    _away = true;
    _services.lock->paused();
    _services.approvals->stop();
}

void AuthApp::appResumed() {
    if (!_away)
        return;
    _away = false;
    _services.lock->resumed();
    if (!_services.lock->locked())
        _services.approvals->start();
}

void AuthApp::activate() {
    QWidget* top = ui::hostWindow(this);
    if (top->isMinimized())
        top->setWindowState(top->windowState() & ~Qt::WindowMinimized);
    top->show();
    top->raise();
    top->activateWindow();
}

} // namespace keywell
