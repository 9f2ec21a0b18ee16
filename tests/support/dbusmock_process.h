#pragma once

// One python-dbusmock template run as a stand-in D-Bus service for tests: started with the
// system's python (where the dbusmock package is installed), ready once its name is on the bus.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QThread>
#include <memory>

namespace keywell::test {

class DbusmockProcess {
public:
    ~DbusmockProcess() { stop(); }

    // Starts `python3 -m dbusmock` with the given arguments and waits up to 15 s until `service`
    // is registered on `bus`.
    bool start(const QStringList& arguments, const QDBusConnection& bus, const QString& service,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        stop();
        _process = std::make_unique<QProcess>();
        _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _process->setProcessEnvironment(environment);
        _process->start(QStringLiteral("/usr/bin/python3"),
                        QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 15000) {
            if (bus.interface()->isServiceRegistered(service))
                return true;
            QCoreApplication::processEvents();
            QThread::msleep(20);
        }
        return false;
    }

    // Ends the stand-in at once, as a crashing daemon would.
    void stop() {
        if (!_process)
            return;
        _process->kill();
        _process->waitForFinished(5000);
        _process.reset();
    }

private:
    std::unique_ptr<QProcess> _process;
};

} // namespace keywell::test
