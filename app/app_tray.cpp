/*
 * AppTray keeps a tray icon and its menu, both built by _update() while the tray setting is on and
 * a tray exists, and deleted when either goes away. Settings changes call _update(). A language
 * change deletes both and builds them again. Lock changes only enable or disable "Lock now".
 * Whether closing the last window ends the app is kept in step with the icon, and the destructor
 * sets it back to the default.
 */
#include "app_tray.h"

#include "app_icon.h"
#include "i18n/i18n.h"
#include "store/app_lock.h"
#include "store/desktop_settings.h"
#include "ui/system_tray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace keywell {

AppTray::AppTray(AppLock* lock, QObject* parent) : QObject(parent), _lock(lock) {
    // A settings change adds or removes the icon.
    connect(&desktopSettings(), &DesktopSettings::changed, this, &AppTray::_update);
    connect(&appLang(), &AppLanguage::changed, this, [this] {
        // The menu is made again in the new language.
        delete _icon;
        _icon = nullptr;
        delete _menu;
        _menu = nullptr;
        _update();
    });
    connect(_lock, &AppLock::changed, this, &AppTray::_syncLockAction);
    _update();
}

AppTray::~AppTray() {
    delete _icon;
    delete _menu;
    // With the tray gone, closing the last window ends the app again.
    QApplication::setQuitOnLastWindowClosed(true);
}

QAction* AppTray::action(const QString& name) const {
    // Found by object name among the menu's actions; null while there is no tray.
    return _menu != nullptr ? _menu->findChild<QAction*>(name) : nullptr;
}

void AppTray::_update() {
    const bool wanted = desktopSettings().trayEnabled() && ui::systemTrayAvailable();
    // With the window hidden in the tray, a closing pop-up must not end the app.
    QApplication::setQuitOnLastWindowClosed(!wanted);
    if (!wanted) {
        delete _icon;
        _icon = nullptr;
        delete _menu;
        _menu = nullptr;
        return;
    }
    // The icon already exists, so a settings change that keeps the tray on changes nothing.
    if (_icon != nullptr)
        return;
    // The menu has no parent; this class deletes it itself.
    _menu = new QMenu;
    // Each action is a child of the menu, so deleting the menu removes it. Triggering it emits the
    // given signal of this class.
    const auto add = [this](const QString& name, const QString& text, auto signal) {
        auto* action = new QAction(text, _menu);
        action->setObjectName(name);
        connect(action, &QAction::triggered, this, signal);
        _menu->addAction(action);
    };
    add(QStringLiteral("tray-open"), t(QStringLiteral("Open")), &AppTray::openRequested);
    add(QStringLiteral("tray-lock"), t(QStringLiteral("Lock now")), &AppTray::lockRequested);
    _menu->addSeparator();
    add(QStringLiteral("tray-quit"), t(QStringLiteral("Quit")), &AppTray::quitRequested);
    // Set once here, since no lock change may follow.
    _syncLockAction();

    _icon = new QSystemTrayIcon(appIcon());
    _icon->setToolTip(t(QStringLiteral("TAVERO Authenticator")));
    _icon->setContextMenu(_menu);
    connect(_icon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // A single click or a double click opens the window; the context menu is shown by
                // Qt itself.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit openRequested();
            });
    _icon->show();
}

void AppTray::_syncLockAction() {
    if (QAction* lock = action(QStringLiteral("tray-lock")))
        lock->setEnabled(_lock->hasPin() && !_lock->locked());
}

} // namespace keywell
