#pragma once

#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace keywell {

class AppLock;

// The optional tray icon: there while the setting is on and the desktop has a tray, with the
// menu Open, Lock now and Quit (a click on the icon opens too). While it is there, closing the
// window keeps the app running.
class AppTray final : public QObject {
    Q_OBJECT
public:
    explicit AppTray(AppLock* lock, QObject* parent = nullptr);
    ~AppTray() override;

    // Closing the window hides it into the tray rather than ending the app.
    bool keepsRunning() const { return _icon != nullptr; }
    QSystemTrayIcon* icon() const { return _icon; }
    // "tray-open", "tray-lock", "tray-quit".
    QAction* action(const QString& name) const;

signals:
    void openRequested();
    void lockRequested();
    void quitRequested();

private:
    void _update();
    void _syncLockAction();

    AppLock* _lock;
    QSystemTrayIcon* _icon = nullptr;
    QMenu* _menu = nullptr;
};

} // namespace keywell
