#pragma once

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>

namespace keywell {

// One running copy per data folder: two copies on the same stores would overwrite each other's
// vault. The first copy holds a lock file in the folder and listens on a local socket that only
// its user can reach: in the session's runtime folder ($XDG_RUNTIME_DIR) when that is the user's
// own, else in a private folder inside the data folder; on Windows a pipe named with the user's
// SID and open to that user only. A later copy finds the lock taken, checks that the copy
// listening there runs as the same user, asks it to come to the front, and stops.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    // A later start that has not finished its request by then is cut off, so idle connections
    // cannot pile up.
    static constexpr int standardRequestTimeoutMs = 5000;
    // At most this many later starts are served at once; more are closed on arrival.
    static constexpr qsizetype maxConnections = 8;

    explicit SingleInstance(const QString& dataFolder, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this copy is the one that runs; it then serves later starts at once. Otherwise
    // the running copy has been asked to come to the front and given link (an incoming family
    // link, when this start has one).
    bool acquire(const QString& link = {});
    // As acquire, but later starts are served only once listen() is called; until then they
    // wait for it (up to two seconds). Lets a start show its window before it sets up the
    // socket.
    bool acquireFolder(const QString& link = {});
    // Serves later starts from now on (once; nothing when the folder is not held). A socket
    // that cannot be set up is reported on the log and the copy runs on without one.
    void listen();
    bool isListening() const { return _server.isListening(); }

    // Where the copy that holds dataFolder listens, the preferred place first: a later start
    // tries each.
    static QStringList serverNames(const QString& dataFolder);
    static QString serverName(const QString& dataFolder) { return serverNames(dataFolder).front(); }

    // The user a running copy must run as to be sent anything: this process's own, unless a
    // test names another.
    void expectPeerUser(std::string user) { _expectedPeerUser = std::move(user); }
    void setRequestTimeout(int ms) { _requestTimeoutMs = ms; }

signals:
    // Another start asked for the window.
    void activationRequested();
    // Another start was given this link (outside input: not yet checked).
    void linkReceived(const QString& link);

private:
    bool _askRunningCopy();
    void _accept();
    void _read(QLocalSocket* socket);
    void _drop(QLocalSocket* socket);

    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    bool _held = false;
    QString _link;
    std::string _expectedPeerUser;
    int _requestTimeoutMs = standardRequestTimeoutMs;
    // The connections served, with what each sent so far. Declared before the server: its
    // sockets report their end while it is destroyed.
    QHash<QLocalSocket*, QByteArray> _pending;
    QLocalServer _server;
};

} // namespace keywell
