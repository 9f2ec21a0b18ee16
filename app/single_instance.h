#pragma once

#include <QHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <memory>

namespace keywell {

// One running copy per data folder: two copies on the same stores would overwrite each other's
// vault. The first copy holds a lock file in the folder and listens on a local socket named from
// a hash of the folder's path; a later copy finds the lock taken, asks the first to come to the
// front, and stops.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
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
    // Serves later starts from now on (once; nothing when the folder is not held).
    void listen();

    static QString serverName(const QString& dataFolder);

signals:
    // Another start asked for the window.
    void activationRequested();
    // Another start was given this link (outside input: not yet checked).
    void linkReceived(const QString& link);

private:
    bool _askRunningCopy();
    void _read(QLocalSocket* socket);

    QString _folder;
    std::unique_ptr<QLockFile> _lock;
    bool _held = false;
    QString _link;
    // Declared before the server: its sockets report their end while it is destroyed.
    QHash<QLocalSocket*, QByteArray> _pending;
    QLocalServer _server;
};

} // namespace keywell
