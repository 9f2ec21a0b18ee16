#pragma once

// A private D-Bus bus daemon for tests. Its socket lives in a temporary folder of its own that
// goes with the bus: a killed dbus-daemon never removes its socket, and one left in /tmp per
// test run adds up.

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace keywell::test {

class PrivateBus {
public:
    PrivateBus() {
        if (!_folder.isValid())
            return;
        _daemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--session"), QStringLiteral("--nofork"),
                       QStringLiteral("--print-address=1"),
                       QStringLiteral("--address=unix:dir=") + _folder.path()});
        if (!_daemon.waitForStarted(5000) || !_daemon.waitForReadyRead(5000))
            return;
        _address = QString::fromUtf8(_daemon.readLine().trimmed());
    }
    ~PrivateBus() {
        _daemon.kill();
        _daemon.waitForFinished(5000);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // The address clients connect to; empty when the daemon did not start.
    const QString& address() const { return _address; }

private:
    QTemporaryDir _folder; // first in, last out: removed once the daemon has ended
    QProcess _daemon;
    QString _address;
};

} // namespace keywell::test
