#pragma once

// A private D-Bus bus standing in for the system bus, with fake_fprintd.py (a python-dbusmock
// template) as fprintd on it. The bus address goes into DBUS_SYSTEM_BUS_ADDRESS before anything
// in the process touches the system bus, so the app's own code talks to the fake.

#include "support/dbusmock_process.h"
#include "support/private_bus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>
#include <memory>

namespace keywell::test {

class FakeFprintd {
public:
    // Starts the private bus once per process.
    static bool startBus() {
        static PrivateBus* bus = nullptr;
        if (bus)
            return !bus->address().isEmpty();
        bus = new PrivateBus;
        // The bus ends with the application object, before anything static goes.
        qAddPostRoutine([] { delete bus; });
        qputenv("DBUS_SYSTEM_BUS_ADDRESS", bus->address().toUtf8());
        return !bus->address().isEmpty();
    }

    ~FakeFprintd() { stop(); }

    // Starts fprintd's stand-in with the template's parameters and waits until it is on the bus.
    bool start(const QJsonObject& parameters) {
        return _process.start(
            {QStringLiteral("--template"), QStringLiteral(KEYWELL_FAKE_FPRINTD),
             QStringLiteral("-p"),
             QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact))},
            bus(), service());
    }

    // Ends the stand-in at once, as a crashing daemon would.
    void stop() { _process.stop(); }

    // Whether the device is held right now.
    bool claimed() const {
        QDBusMessage get = QDBusMessage::createMethodCall(
            service(), QStringLiteral("/net/reactivated/Fprint/Device/0"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments(
            {QStringLiteral("net.reactivated.Fprint.Device"), QStringLiteral("claimed")});
        const QDBusMessage reply = bus().call(get);
        return !reply.arguments().isEmpty() &&
               reply.arguments().constFirst().value<QDBusVariant>().variant().toBool();
    }

    static QDBusConnection bus() { return QDBusConnection::systemBus(); }
    static QString service() { return QStringLiteral("net.reactivated.Fprint"); }

private:
    DbusmockProcess _process;
};

} // namespace keywell::test
