// maker-service: the reference maker web service on this machine, for development, demos and
// tests. Usage: maker-service --listen 127.0.0.1:8787 --data DIR [--state FILE] [--allow-remote]
// The state and the support tickets are SQLite databases (FILE, and FILE's name with
// "-tickets.sqlite" beside it), both for the owner only.
#include "service/authn_service.h"
#include "service/maker_server.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QTextStream>

namespace {

// Writes the message to standard error after the program's name and returns 2, the exit status
// that every start-up failure below ends with.
int fail(const QString& message) {
    QTextStream(stderr) << "maker-service: " << message << '\n';
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("maker-service"));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reference maker web service: sign-in approvals, demo sign-in, /static/."));
    parser.addHelpOption();
    const QCommandLineOption listen(QStringLiteral("listen"),
                                    QStringLiteral("Address and port to listen on."),
                                    QStringLiteral("HOST:PORT"), QStringLiteral("127.0.0.1:8787"));
    const QCommandLineOption data(QStringLiteral("data"),
                                  QStringLiteral("Folder served under /static/."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption state(
        QStringLiteral("state"),
        QStringLiteral("Database (SQLite) that keeps pairings and sign-ins across restarts; "
                       "support tickets go beside it. A JSON state file of earlier versions is "
                       "taken over, and kept as FILE.json-backup."),
        QStringLiteral("FILE"));
    const QCommandLineOption publicUrl(
        QStringLiteral("public-url"),
        QStringLiteral("Origin written into pairing links (default: http://HOST:PORT)."),
        QStringLiteral("URL"));
    const QCommandLineOption allowRemote(
        QStringLiteral("allow-remote"),
        QStringLiteral("Listen on an address other machines can reach (plain HTTP!)."));
    parser.addOptions({listen, data, state, publicUrl, allowRemote});
    // process() ends the program itself on --help or on an option it does not know, so the values
    // read below come from a parsed command line.
    parser.process(app);

    const QString where = parser.value(listen);
    // The last colon splits host from port, so an IPv6 address keeps its own colons: "[::1]:8787"
    // gives the host "[::1]" and the port 8787.
    const qsizetype colon = where.lastIndexOf(QLatin1Char(':'));
    bool portOk = false;
    // With no colon, or a colon at the start (":8787"), portOk stays false and the address is
    // refused below.
    const uint port = colon > 0 ? where.mid(colon + 1).toUInt(&portOk) : 0;
    QString host = colon > 0 ? where.left(colon) : QString();
    // The brackets are dropped so that QHostAddress can parse the bare IPv6 address.
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // QHostAddress does not look up names, so "localhost" is the only name accepted here; any
    // other name gives a null address and is refused.
    if (host == QLatin1String("localhost"))
        host = QStringLiteral("127.0.0.1");
    const QHostAddress address(host);
    // toUInt accepts values above 65535, hence the range check; a port of 0 passes and lets the
    // listener take any free port.
    if (!portOk || port > 65535 || address.isNull())
        return fail(
            QStringLiteral("--listen wants HOST:PORT with an IP address, not \"%1\"").arg(where));
    if (!address.isLoopback() && !parser.isSet(allowRemote))
        return fail(QStringLiteral("refusing to listen on %1, which other machines can reach; "
                                   "give --allow-remote to do it anyway")
                        .arg(host));

    keywell::service::AuthnService authn({parser.value(state)});
    QString error;
    QString note;
    // A failed load stops start-up, while a note is only printed and start-up goes on.
    if (!authn.loadState(&error, &note))
        return fail(error);
    if (!note.isEmpty())
        QTextStream(stderr) << "maker-service: " << note << '\n';
    // Support tickets live beside the state file ("state.sqlite" -> "state-tickets.sqlite").
    const QFileInfo stateFile(parser.value(state));
    // completeBaseName drops only the last suffix, so "a.b.sqlite" becomes "a.b-tickets.sqlite";
    // without --state the path stays empty and tickets are kept in memory for this run.
    const QString tickets = parser.value(state).isEmpty()
                                ? QString()
                                : stateFile.dir().filePath(stateFile.completeBaseName() +
                                                           QStringLiteral("-tickets.sqlite"));
    keywell::service::MakerServer server(
        authn, {parser.value(data), parser.value(publicUrl), {}, tickets});
    // The cast cannot truncate because the port was checked against 65535 above; a bound port of 0
    // means listening failed.
    const quint16 bound = server.listen(address, static_cast<quint16>(port));
    if (bound == 0)
        return fail(QStringLiteral("cannot listen on %1").arg(where));
    // The URL is printed after listen() because listen() fills in the origin with the port
    // actually bound, which matters when port 0 was given.
    QTextStream(stdout) << "maker-service listening on " << server.publicUrl() << Qt::endl;
    return app.exec();
}
