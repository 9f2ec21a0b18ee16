#include "host_window.h"

#include "windows_host.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QVBoxLayout>

namespace keywell::host {

namespace {

#ifdef Q_OS_WIN
// Every native message of the window passes here first, for the steps only Windows has.
class WindowsMessageFilter final : public QAbstractNativeEventFilter {
public:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType == "windows_generic_MSG")
            windows::handleWindowMessage(message);
        return false;
    }
};
#endif

} // namespace

HostWindow::HostWindow() : _content(new QWidget(this)) {
    setWindowTitle(QStringLiteral("TAVERO Authenticator"));
    // Qt positions and sizes in device-independent units and scales them by the monitor's DPI.
    move(originX, originY);
    resize(logicalWidth, logicalHeight);
    _content->setObjectName(QStringLiteral("host-content"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_content);
    auto* contentLayout = new QVBoxLayout(_content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout->setSpacing(0);
#ifdef Q_OS_WIN
    static WindowsMessageFilter filter;
    QCoreApplication::instance()->installNativeEventFilter(&filter);
    windows::applyTitleBarTheme(reinterpret_cast<void*>(winId()));
#endif
}

HostWindow::~HostWindow() = default;

} // namespace keywell::host
