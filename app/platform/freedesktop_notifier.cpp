#include "platform/freedesktop_notifier.h"

#include <QCoro/QCoroDBusPendingCall>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPointer>
#include <QVariantMap>

namespace keywell {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");
const QString defaultAction = QStringLiteral("default");
// The installed menu entry, which lets the desktop show the app's icon and name.
const QString desktopEntry = QStringLiteral("app.tavero.authenticator");
// A service keeps at most this many of our ids; older ones are long gone from the screen.
constexpr qsizetype maxOpen = 64;

} // namespace

FreedesktopNotifier::FreedesktopNotifier(QDBusConnection bus, QString appName, QObject* parent)
    : DesktopNotifier(parent), _bus(std::move(bus)), _appName(std::move(appName)) {
    // Given with the service's name, Qt delivers only what that name's owner emits.
    _bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                 SLOT(_actionInvoked(uint, QString)));
    _bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                 SLOT(_closed(uint, uint)));
}

FreedesktopNotifier::~FreedesktopNotifier() {
    _bus.disconnect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                    SLOT(_actionInvoked(uint, QString)));
    _bus.disconnect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                    SLOT(_closed(uint, uint)));
}

void FreedesktopNotifier::notify(const DesktopNotice& notice) {
    _send(notice);
}

QCoro::Task<void> FreedesktopNotifier::_send(DesktopNotice notice) {
    QPointer<FreedesktopNotifier> self(this);
    if (!_bus.isConnected())
        co_return;
    if (!_bodyMarkup.has_value()) {
        const QDBusMessage asking = QDBusMessage::createMethodCall(
            service, path, interface, QStringLiteral("GetCapabilities"));
        auto answering = _bus.asyncCall(asking);
        const QDBusMessage capabilities = co_await answering;
        if (!self)
            co_return;
        if (capabilities.type() == QDBusMessage::ReplyMessage &&
            !capabilities.arguments().isEmpty())
            _bodyMarkup = capabilities.arguments().constFirst().toStringList().contains(
                QStringLiteral("body-markup"));
    }
    // A service that reads markup in the body would draw a name holding "<img src=…>" or
    // "<a href=…>": the body is escaped for it, so it shows exactly the text. (One that
    // cannot be asked will not take the notification either.)
    const QString body = _bodyMarkup.value_or(true) ? notice.body.toHtmlEscaped() : notice.body;
    QDBusMessage message =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("Notify"));
    const QVariantMap hints{
        {QStringLiteral("desktop-entry"), desktopEntry},
        {QStringLiteral("urgency"), QVariant::fromValue(uchar(1))},
    };
    message.setArguments({_appName, uint(0), desktopEntry, notice.title, body,
                          QStringList{defaultAction, notice.openLabel}, hints, int(-1)});
    auto sending = _bus.asyncCall(message);
    const QDBusMessage reply = co_await sending;
    if (!self || reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        co_return;
    if (_open.size() >= maxOpen)
        _open.clear();
    _open.insert(reply.arguments().constFirst().toUInt());
}

void FreedesktopNotifier::_actionInvoked(uint id, const QString& action) {
    if (action != defaultAction || !_open.contains(id))
        return;
    emit activated();
}

void FreedesktopNotifier::_closed(uint id, uint) {
    _open.remove(id);
}

} // namespace keywell
