#pragma once

#include <QObject>
#include <QString>
#include <memory>

namespace keywell {

// What one desktop notification says. The app puts nothing secret in it: it is shown outside
// the app, on the lock screen of the desktop too.
struct DesktopNotice {
    QString title;
    QString body;
    // The label of the notification's one action (bringing the app up).
    QString openLabel;
};

// The system's notifications: the freedesktop notification service on Linux, a tray balloon
// (a toast on Windows 10 and later) on Windows.
class DesktopNotifier : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~DesktopNotifier() override = default;

    // Shows one notification; failures (no service, no tray) are silent.
    virtual void notify(const DesktopNotice& notice) = 0;

signals:
    // The user clicked one of this notifier's notifications.
    void activated();
};

// The system's notifier, sending as `appName`.
std::unique_ptr<DesktopNotifier> makeSystemNotifier(const QString& appName);

} // namespace keywell
