#include "auth_app.h"

#include "app_shortcuts.h"
#include "app_tray.h"
#include "family/core/link.h"
#include "family/core/places.h"
#include "family/views/help_button.h"
#include "home_shell.h"
#include "i18n/i18n.h"
#include "idle_lock.h"
#include "platform/keystore_box.h"
#include "screens/clipboard_clearing.h"
#include "screens/import_from_app.h"
#include "screens/lock_screen.h"
#include "screens/setup_pin_screen.h"
#include "sign_in_attention.h"
#include "start_problem.h"
#include "store/app_lock.h"
#include "store/approvals.h"
#include "store/vault.h"
#include "ui/enter_presses.h"
#include "ui/first_focus.h"
#include "ui/first_paint.h"
#include "ui/host_window.h"
#include "ui/message_bar.h"
#include "ui/open_layers.h"
#include "ui/overlay.h"
#include "ui/page.h"
#include "ui/plain_text.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindowStateChangeEvent>

namespace keywell {

namespace {

// The shell's first drawing opens the colour emoji font for its help button, the slowest part of
// that drawing: done once while the lock screen waits for the PIN, so the unlock does not wait
// for it. The button is drawn off screen, as the shell will draw it.
void prepareShellFonts() {
    OlvaHelpButton sample;
    sample.ensurePolished();
    QImage image(sample.sizeHint(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    sample.render(&image);
}

} // namespace

AuthApp::AuthApp(Services services, QWidget* parent)
    : QWidget(parent), _services(services), _dark(buildHudTheme(Brightness::Dark)),
      _light(buildHudTheme(Brightness::Light)) {
    setObjectName(QStringLiteral("app-root"));
    ui::markOverlayHost(this);
    setAcceptDrops(true);
    for (QObject* service :
         {static_cast<QObject*>(_services.vault), static_cast<QObject*>(_services.lock),
          static_cast<QObject*>(_services.approvals)})
        service->setParent(this);
    // The dark look whatever the system's appearance; the light one is built but not shown.
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    setPalette(_dark.palette);
    setStyleSheet(_dark.styleSheet);
    // Windows of their own (file dialogs, the choosers' pop-up lists, tooltips) take the
    // application's palette, not the root's: they get the dark one too.
    QApplication::setPalette(_dark.palette);
    // Qt's own texts stay in US English; only the app's texts are translated.
    setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Before the entry point's own handler, which ends the loop (and so closes the window).
    connect(this, &AuthApp::quitRequested, this, [this] { _quitting = true; });
    installAppShortcuts(this);
    ui::installEnterPresses(this);
    _attention = new SignInAttention(_services.approvals, this);
    connect(_attention, &SignInAttention::opened, this, &AuthApp::openApprovals);
    _idleLock = new IdleLock(_services.lock, this);
    _tray = new AppTray(_services.lock, this);
    connect(_tray, &AppTray::openRequested, this, &AuthApp::activate);
    connect(_tray, &AppTray::lockRequested, _services.lock, &AppLock::lockNow);
    connect(_tray, &AppTray::quitRequested, this, &AuthApp::quitRequested);
    // The window's lifecycle, through an application-wide filter: it sees the window's close
    // before any filter of the window itself, so closing into the tray is no exit (an update
    // waiting for the exit stays waiting).
    qApp->installEventFilter(this);
    connect(_services.lock, &AppLock::changed, this, [this] { _showHome(false); });
    connect(&appLang(), &AppLanguage::changed, this, &AuthApp::_retranslate);
    _showHome(true);
}

AuthApp::~AuthApp() {
    qApp->removeEventFilter(this);
    OlvaPlaces::setShowable(false);
}

void AuthApp::_syncPlacements() {
    // Never on PIN set-up, the lock screen or a start error, nor over a page or dialog (the PIN
    // change, the identity check, a password or a setup key among them): there a pop-up would
    // stand between the user and their codes, and remote content beside a PIN entry could pose
    // as the app.
    OlvaPlaces::setShowable(_homeKind == Home::Shell && !ui::hasOpenLayer(this));
}

void AuthApp::_syncPlacementsLater() {
    // After the event that opened or closed a layer has run its course (a closing dialog gives
    // the keyboard back first, then a pop-up may take it).
    if (_placementsSyncPending)
        return;
    _placementsSyncPending = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            _placementsSyncPending = false;
            _syncPlacements();
        },
        Qt::QueuedConnection);
}

AuthApp::Home AuthApp::_chooseHome() const {
    if (_startProblem)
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
        if (!_shellFontsReady) {
            _shellFontsReady = true;
            ui::afterFirstPaint(next, 1000, prepareShellFonts);
        }
        break;
    case Home::Shell:
        next = new HomeShell(_services, this, tab);
        break;
    case Home::StartError:
        next = _startErrorScreen();
        break;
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
    _syncPlacements();
}

void AuthApp::setStartError(StartProblem problem, bool lastGoodCopy) {
    _startProblem = problem;
    _lastGoodCopy = lastGoodCopy;
    _showHome(true);
}

QWidget* AuthApp::_startErrorScreen() {
    return makeStartProblemScreen(
        *_startProblem, _lastGoodCopy, KeystoreBox::shared() != nullptr,
        [self = QPointer<AuthApp>(this)](StartRemedy remedy) {
            if (self)
                self->_remedy(remedy);
        },
        this);
}

QCoro::Task<void> AuthApp::_remedy(StartRemedy remedy) {
    const QPointer<AuthApp> self(this);
    KeystoreBox* box = KeystoreBox::shared();
    const Services services = _services;
    QString aside;
    std::optional<StartProblem> failed;
    try {
        if (remedy == StartRemedy::SetAside && box != nullptr) {
            auto moving = box->setAsideUnopenable();
            aside = co_await moving;
        } else if (remedy == StartRemedy::LastGoodCopy && box != nullptr) {
            auto finding = box->keysWithLastGoodCopy();
            const QStringList keys = co_await finding;
            for (const QString& key : keys) {
                auto restoring = box->restorePrevious(key);
                co_await restoring;
            }
        }
        // Fresh loads over what the box now holds: the lock decides the home, the accounts
        // follow (after a set-aside: no PIN, no accounts, no pairings unless some still opened).
        auto loadingLock = services.lock->load();
        co_await loadingLock;
        auto loadingVault = services.vault->load();
        co_await loadingVault;
    } catch (const std::exception& error) {
        failed = startProblemOf(error);
    }
    if (failed) {
        bool lastGoodCopy = false;
        if (*failed == StartProblem::Damaged && box != nullptr) {
            try {
                auto finding = box->keysWithLastGoodCopy();
                const QStringList keys = co_await finding;
                lastGoodCopy = !keys.isEmpty();
            } catch (const std::exception&) {
            }
        }
        if (!self)
            co_return;
        // The screen tells the problem as it is now (a store that came back may have shown a
        // missing key), and the message what became of the attempt.
        setStartError(*failed, lastGoodCopy);
        QString message;
        if (remedy == StartRemedy::Retry)
            message = t(QStringLiteral("Still not possible. Nothing was changed."));
        else if (remedy == StartRemedy::LastGoodCopy)
            message = t(QStringLiteral("The last good copy could not be put back."));
        else
            message = t(QStringLiteral("The unreadable data could not be moved aside. Close the "
                                       "app and try again."));
        ui::MessageBar::show(this, message);
        co_return;
    }
    try {
        auto loadingApprovals = services.approvals->load();
        co_await loadingApprovals;
    } catch (const std::exception&) {
        // Unpaired for this run, as at start-up.
    }
    if (!self)
        co_return;
    _startProblem.reset();
    _lastGoodCopy = false;
    _showHome(true);
    if (!aside.isEmpty())
        ui::MessageBar::show(this,
                             t(QStringLiteral("The unreadable data is kept in")) +
                                 QLatin1Char(' ') + QDir::toNativeSeparators(aside),
                             12000);
    else if (remedy == StartRemedy::LastGoodCopy)
        ui::MessageBar::show(this,
                             t(QStringLiteral("The last good copy was put back. The latest "
                                              "change may be missing.")),
                             12000);
}

void AuthApp::_retranslate() {
    if (QWidget* top = ui::hostWindow(this); top != nullptr && top != this)
        top->setWindowTitle(t(QStringLiteral("TAVERO Authenticator")));
    _showHome(true);
}

void AuthApp::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    _watchWindow();
    _syncWindowShown();
}

void AuthApp::_syncWindowShown() {
    _idleLock->setWindowShown(_watchedWindow && _watchedWindow->isVisible() &&
                              !_watchedWindow->isMinimized());
}

void AuthApp::_watchWindow() {
    // The window that shows the root, also through the zoom view that embeds it.
    QWidget* top = ui::hostWindow(this);
    if (top == _watchedWindow)
        return;
    // Its events reach the application-wide filter of the constructor.
    _watchedWindow = top;
    if (top != this)
        top->setWindowTitle(t(QStringLiteral("TAVERO Authenticator")));
}

bool AuthApp::focusNextPrevChild(bool next) {
    // Tab goes round the open page or overlay on top, else the home, in reading order: controls
    // made later (a sign-in card, a rebuilt row) would otherwise come after everything else.
    QWidget* layer = this;
    const QList<QWidget*> children = findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    for (auto it = children.crbegin(); it != children.crend(); ++it) {
        QWidget* child = *it;
        if (!child->isVisible())
            continue;
        if (qobject_cast<ui::Overlay*>(child) != nullptr ||
            (qobject_cast<ui::Page*>(child) != nullptr &&
             !static_cast<ui::Page*>(child)->isClosed())) {
            layer = child;
            break;
        }
    }
    // On the home, the placement strips around the app (in the window, outside this root) take
    // their turn too: the top one before the home's first control, the bottom one after its last.
    if (layer == this) {
        if (QWidget* top = window(); top != this && top->isAncestorOf(this))
            layer = top;
    }
    return ui::moveFocusWithin(layer, next);
}

QStringList AuthApp::_droppableFiles(const QMimeData* data) {
    if (data == nullptr || !data->hasUrls() || _homeKind != Home::Shell || _home == nullptr ||
        ui::hasOpenLayer(this))
        return {};
    QStringList paths;
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile())
            paths.append(url.toLocalFile());
    }
    return paths;
}

void AuthApp::dragEnterEvent(QDragEnterEvent* event) {
    if (!_droppableFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void AuthApp::dropEvent(QDropEvent* event) {
    const QStringList paths = _droppableFiles(event->mimeData());
    if (paths.isEmpty())
        return;
    event->acceptProposedAction();
    _importDropped(paths);
}

QCoro::Task<void> AuthApp::_importDropped(QStringList paths) {
    // One file after another, each with its own password and message, in the home they were
    // dropped on: locking or leaving it ends the rest.
    const QPointer<QWidget> home(_home);
    for (const QString& path : paths) {
        if (!home)
            co_return;
        auto importing = importFromAppFile(home, _services, path);
        co_await importing;
    }
}

bool AuthApp::eventFilter(QObject* watched, QEvent* event) {
    // The application asked to quit (a session that ends, SIGTERM through the host) ends like
    // the tray's "Quit": the closes that follow end the app instead of hiding it in the tray.
    if (event->type() == QEvent::Quit && watched == QCoreApplication::instance())
        _quitting = true;
    // A page or overlay (a direct child of the root) opened or closed.
    if (((event->type() == QEvent::Show || event->type() == QEvent::Hide) &&
         watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == this) ||
        (event->type() == QEvent::ChildRemoved && watched == this))
        _syncPlacementsLater();
    // With the tray, closing the window hides it.
    if (event->type() == QEvent::Close && watched == _watchedWindow && _tray->keepsRunning() &&
        !_quitting && watched->isWidgetType()) {
        event->ignore();
        _watchedWindow->hide();
        return true;
    }
    if (watched == _watchedWindow) {
        switch (event->type()) {
        case QEvent::WindowStateChange:
            if (_watchedWindow->isMinimized())
                appHidden();
            else if (_watchedWindow->isVisible())
                appResumed();
            _syncWindowShown();
            break;
        case QEvent::Hide:
            appHidden();
            _syncWindowShown();
            break;
        case QEvent::Show:
            if (!_watchedWindow->isMinimized())
                appResumed();
            _syncWindowShown();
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
    // In the tray the app keeps running so that sign-ins still arrive; the time away still
    // counts toward the automatic lock.
    if (!_tray->keepsRunning())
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

void AuthApp::openApprovals() {
    activate();
    // The same way as an incoming "approvals" link: the shell takes it now, or after the unlock.
    olvaLinkQueue().push(OlvaLinkIn{QStringLiteral("approvals"), {}});
}

} // namespace keywell
