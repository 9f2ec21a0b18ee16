#pragma once

// A private D-Bus bus with python-dbusmock's notification daemon on it, standing in for the
// desktop's notification service. The app's notifier is given a connection to this bus; nothing
// in the process's environment changes. Every call the daemon receives is written to a log that
// the test reads.

#include "support/dbusmock_process.h"
#include "support/private_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <memory>

namespace keywell::test {

class FakeNotifications {
public:
    FakeNotifications() {
        if (_bus.address().isEmpty())
            return;
        _connection = std::make_unique<QDBusConnection>(
            QDBusConnection::connectToBus(_bus.address(), QStringLiteral("fake-notifications")));
    }
    ~FakeNotifications() {
        stopDaemon();
        _connection.reset();
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-notifications"));
    }

    // Starts the daemon and waits until it owns its name. `capabilities` (space-separated)
    // replaces the daemon's own list, which includes "body-markup".
    bool startDaemon(const QString& capabilities = QString()) {
        if (!_connection || !_connection->isConnected())
            return false;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), _bus.address());
        QStringList arguments{QStringLiteral("--template"), QStringLiteral("notification_daemon"),
                              QStringLiteral("-l"), logPath()};
        if (!capabilities.isEmpty())
            arguments << QStringLiteral("-p")
                      << QStringLiteral("{\"capabilities\": \"%1\"}").arg(capabilities);
        return _daemon.start(arguments, bus(), service(), environment);
    }
    void stopDaemon() { _daemon.stop(); }

    // The connection the notifier under test is given.
    QDBusConnection bus() const { return *_connection; }
    static QString service() { return QStringLiteral("org.freedesktop.Notifications"); }

    // The "Notify" lines of the daemon's log, one per notification received.
    QStringList notifications() const {
        QFile log(logPath());
        if (!log.open(QIODevice::ReadOnly))
            return {};
        QStringList lines;
        for (const QByteArray& line : log.readAll().split('\n'))
            if (line.contains(" Notify "))
                lines << QString::fromUtf8(line);
        return lines;
    }

    // The daemon says the user clicked `action` of notification `id`.
    bool invoke(uint id, const QString& action) {
        QDBusMessage emitting = QDBusMessage::createMethodCall(
            service(), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.DBus.Mock"), QStringLiteral("EmitSignal"));
        emitting.setArguments({service(), QStringLiteral("ActionInvoked"), QStringLiteral("us"),
                               QVariantList{QVariant::fromValue(QDBusVariant(id)),
                                            QVariant::fromValue(QDBusVariant(action))}});
        return bus().call(emitting).type() == QDBusMessage::ReplyMessage;
    }

private:
    QString logPath() const { return _folder.filePath(QStringLiteral("notifications.log")); }

    QTemporaryDir _folder;
    PrivateBus _bus;
    std::unique_ptr<QDBusConnection> _connection;
    DbusmockProcess _daemon;
};

} // namespace keywell::test
