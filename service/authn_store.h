#pragma once

#include "service/authn_state.h"

#include <QFutureWatcher>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVariant>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QSqlDatabase;
class QSqlQuery;

namespace keywell::service {

// SQLite refused a read or a change of the state (a full disk, a read-only file, an I/O error).
class LogCheckpointer;

class StoreFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The sign-in approvals' state in SQLite: pairing tokens, paired devices and sign-in challenges,
// one row each, so a change costs the same whatever the size of the state. Changes are grouped:
// the first change opens a transaction, which commits at the next turn of the event loop (or at
// commit()), so the changes of every request read in one turn share one transaction. A commit
// reaches the disk through a sync of the write-ahead log on a worker thread, while the event loop
// goes on; one sync covers every commit made before it began. Reads see what is committed and
// the open transaction, so whoever answers a client after reads or changes waits (whenStored)
// until the rows they touched are on disk; a read of rows that are on disk already waits for
// nothing. A change or a commit that fails rolls the whole transaction back: the
// state is then the last one stored. A sync that fails leaves the disk's content unknown: from
// then on every read and change fails, until a restart reads the disk again.
class AuthnStore {
public:
    // The state in the database at path, created when absent; an empty path keeps it in memory for
    // this run. A file in the JSON form of earlier versions is taken over once: the database
    // replaces it and the JSON stays beside it (note says where). None, with a reason, for a file
    // that cannot be used; such a file is left as it was.
    static std::unique_ptr<AuthnStore> open(const QString& path, QString* error, QString* note);
    ~AuthnStore();
    AuthnStore(const AuthnStore&) = delete;
    AuthnStore& operator=(const AuthnStore&) = delete;

    // Reads; each throws StoreFailure when SQLite cannot answer.
    std::optional<PairingToken> token(const QString& token) const;
    std::optional<DeviceRecord> device(const QString& id) const;
    bool hasDeviceOf(const QString& username) const;
    std::optional<Challenge> challenge(const QString& id) const;
    // The user's challenges in status that run out after the given time, oldest first.
    QList<QPair<QString, Challenge>> challengesOf(const QString& username, const QString& status,
                                                  qint64 expiringAfterMillis) const;
    int deviceCount() const;

    // Changes; each throws StoreFailure (after rolling back every change not yet stored) when
    // SQLite refuses it.
    void addToken(const QString& token, const PairingToken& record);
    void removeToken(const QString& token);
    void addDevice(const QString& id, const DeviceRecord& record);
    void removeDevice(const QString& id);
    void addChallenge(const QString& id, const Challenge& challenge);
    void setChallengeStatus(const QString& id, const QString& status);
    // Deletes tokens that ran out at or before the first time and challenges that ran out at or
    // before the second.
    void removeExpired(qint64 tokensBeforeMillis, qint64 challengesBeforeMillis);

    // Whether changes wait for their commit.
    bool changing() const { return _changing; }
    // When a row read or changed since the last call may not be on disk yet, calls
    // done(stored) once it is (or cannot be), and is true; false (and done is not called) when
    // all of them are on disk.
    bool whenStored(std::function<void(bool stored)> done);
    // Commits the waiting changes and waits until everything is on disk; false when the changes
    // could not be stored (they are rolled back).
    bool commit();

private:
    enum Statement : int {
        Begin,
        Commit,
        Rollback,
        SelectToken,
        InsertToken,
        DeleteToken,
        SelectDevice,
        SelectDeviceOf,
        CountDevices,
        InsertDevice,
        DeleteDevice,
        SelectChallenge,
        SelectChallengesOf,
        InsertChallenge,
        UpdateChallengeStatus,
        DeleteExpiredTokens,
        DeleteExpiredChallenges,
        StatementCount
    };

    AuthnStore() = default;
    bool _open(const QString& path, QString* error);
    // Whether the database is empty (false) or this service's state (true); neither: an error.
    static std::optional<bool> _isOurs(QSqlDatabase& database, const QString& where,
                                       QString* error);
    bool _createSchema(const QString& where, QString* error);
    void _insertAll(const AuthnState& state);
    void _syncInBackground(const QString& path);
    QSqlQuery& _run(Statement statement, const QVariantList& values) const;
    void _change(Statement statement, const QVariantList& values);
    void _begin();
    // Commits the open transaction (rolls it back when that fails); false when it failed.
    bool _commitTransaction();
    void _rollBack();
    void _startSync();
    // Records the end of a sync that covered the commits up to upTo.
    void _syncEnded(bool synced, quint64 upTo);
    // Calls the waiters for commits up to the given number.
    void _release(quint64 upTo, bool stored);
    // A read of the rows under key: what it saw must be on disk before an answer.
    void _touch(const QString& key) const;
    // A change of the rows under key, in the open transaction.
    void _mark(const QString& key);

    struct Waiter {
        quint64 commit; // the number of the commit that must be on disk
        std::function<void(bool)> done;
    };

    QString _connection;
    mutable std::vector<std::unique_ptr<QSqlQuery>> _statements;
    bool _changing = false;
    quint64 _committed = 0; // commits so far
    quint64 _durable = 0;   // of which on disk
    quint64 _syncingUpTo = 0;
    bool _syncing = false;
    bool _broken = false;
    int _logFile = -1; // the write-ahead log, synced in the background; -1: commits sync
    std::unique_ptr<LogCheckpointer> _checkpointer;
    std::vector<Waiter> _waiting; // by commit number
    // Rows changed by commits not on disk yet (and by the open transaction): their key, the
    // number of the commit, and that commit's keys in order, to forget them once it is on disk.
    QHash<QString, quint64> _dirty;
    std::deque<std::pair<quint64, QString>> _dirtyOrder;
    mutable quint64 _seen = 0; // the latest commit a read or change since whenStored needs
    QTimer _commitTimer;
    QFutureWatcher<bool> _sync;
};

} // namespace keywell::service
