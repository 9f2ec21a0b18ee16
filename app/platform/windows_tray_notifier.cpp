// Windows: a tray balloon, which Windows 10 and later show as a toast. Qt's tray icon needs no
// registered application id, so a per-user install without a Start menu shortcut works too.
#include "platform/desktop_notifier.h"

#include <QApplication>
#include <QSystemTrayIcon>
#include <QTimer>

namespace keywell {

namespace {

class WindowsTrayNotifier final : public DesktopNotifier {
public:
    explicit WindowsTrayNotifier(const QString& appName) : _icon(this), _hide(this) {
        _icon.setIcon(QApplication::windowIcon());
        _icon.setToolTip(appName);
        // The icon is there only while a balloon may be clicked.
        _hide.setSingleShot(true);
        _hide.setInterval(30'000);
        connect(&_hide, &QTimer::timeout, &_icon, &QSystemTrayIcon::hide);
        connect(&_icon, &QSystemTrayIcon::messageClicked, this, [this] {
            _icon.hide();
            emit activated();
        });
    }

    void notify(const DesktopNotice& notice) override {
        if (!QSystemTrayIcon::isSystemTrayAvailable())
            return;
        _icon.show();
        _icon.showMessage(notice.title, notice.body, QSystemTrayIcon::Information, 15'000);
        _hide.start();
    }

private:
    QSystemTrayIcon _icon;
    QTimer _hide;
};

} // namespace

std::unique_ptr<DesktopNotifier> makeSystemNotifier(const QString& appName) {
    return std::make_unique<WindowsTrayNotifier>(appName);
}

} // namespace keywell
