// Runs web exchanges inside an application object's life, then reports on standard output how
// many threads the process still has once that object is gone. Used by test_maker_web_service:
// a network client that outlives the application keeps its thread running into the process's
// exit, where it can crash.
#include "platform/maker_web_service.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QHostAddress>
#include <QHttpServer>
#include <QTcpServer>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    using namespace std::chrono_literals;
    {
        QCoreApplication app(argc, argv);
        QHttpServer http;
        http.route("/x", [] { return QHttpServerResponse("text/plain", "x"); });
        const quint16 port = http.listen(QHostAddress::LocalHost, 0);
        QTcpServer silent; // never answers: the exchange ends by its time-out
        if (port == 0 || !silent.listen(QHostAddress::LocalHost, 0))
            return 2;
        const QString base = QStringLiteral("http://127.0.0.1:%1/x");
        // As the app's last act: the clients' deletions are left to an event loop that never
        // runs again.
        const auto answered = QCoro::waitFor(keywell::MakerWebService::get(base.arg(port), 5s));
        const auto silence =
            QCoro::waitFor(keywell::MakerWebService::get(base.arg(silent.serverPort()), 200ms));
        if (!answered || answered->status != 200 || silence)
            return 3;
    }
    // A thread that has been joined may still be listed for a moment while it unwinds; one
    // that was never asked to end stays.
    const auto threads = [] {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    };
    for (int i = 0; i < 300 && threads() > 1; ++i)
        std::this_thread::sleep_for(10ms);
    std::printf("%lld\n", static_cast<long long>(threads()));
    return 0;
}
