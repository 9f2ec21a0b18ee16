/*
 * Keeps the authn state in an SQLite database through prepared statements, and on open takes over
 * a JSON state file of earlier versions. Every change joins one open transaction, which a
 * zero-interval timer commits on the next event-loop turn. Each commit gets a number in
 * _committed, and on Unix with a held log a background fdatasync advances _durable. Reads and
 * changes record by key which commit they depend on (_touch, _mark, _seen), so whenStored can hold
 * a reply until that commit is durable. A failed sync breaks the store for good.
 */
#include "service/authn_store.h"

#include "platform/durable_file.h"
#include "service/log_checkpointer.h"
#include "service/sqlite_file.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>
#include <QtConcurrentRun>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <limits>
#include <system_error>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace keywell::service {

namespace {

// Marks a database as this service's state ("KWas"), and the form of its tables.
constexpr qint64 kApplicationId = 0x4B576173;
// The user_version written on creation; a database with our application id and a higher version is
// refused by _isOurs.
constexpr int kSchemaVersion = 1;
// Log sizes (pages of 4 KiB) at which a checkpoint runs beside the event loop, and on it.
constexpr qint64 kBackgroundCheckpointPages = 1000;
// 16 × 1024 pages of 4 KiB is 64 MiB of log before SQLite's own checkpoint runs on the writer; the
// background checkpoint is requested from 1000 pages, 4096000 bytes.
constexpr int kWriterCheckpointPages = 16 * 1024;

// Run in this order inside one transaction by _createSchema; challenges_by_user serves the
// pending-list query on username, status and expiry.
const char* const kSchema[] = {
    "CREATE TABLE tokens (token TEXT PRIMARY KEY, username TEXT NOT NULL,"
    " expires_at INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE INDEX tokens_by_expiry ON tokens (expires_at)",
    "CREATE TABLE devices (device TEXT PRIMARY KEY, username TEXT NOT NULL, name TEXT NOT NULL,"
    " public_key TEXT NOT NULL, paired_at INTEGER NOT NULL) WITHOUT ROWID",
    "CREATE INDEX devices_by_user ON devices (username)",
    "CREATE TABLE challenges (challenge TEXT PRIMARY KEY, username TEXT NOT NULL,"
    " agent TEXT NOT NULL, ip TEXT NOT NULL, choices TEXT NOT NULL, number INTEGER NOT NULL,"
    " expires_at INTEGER NOT NULL, status TEXT NOT NULL) WITHOUT ROWID",
    "CREATE INDEX challenges_by_user ON challenges (username, status, expires_at)",
    "CREATE INDEX challenges_by_expiry ON challenges (expires_at)",
};

// Choices are stored as comma-separated decimal text, [12, 57, 90] as "12,57,90". choicesFrom
// skips empty parts, so an empty list reads back from "" as empty.
QString choicesText(const QList<int>& choices) {
    QStringList parts;
    for (int choice : choices)
        parts.append(QString::number(choice));
    return parts.join(QLatin1Char(','));
}

QList<int> choicesFrom(const QString& text) {
    QList<int> choices;
    for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts))
        choices.append(part.toInt());
    return choices;
}

// Reads the seven challenge columns from column first onward, in the SELECTs' order: 0 when
// selecting by id, 1 when the id is the first column.
Challenge challengeFrom(const QSqlQuery& row, int first) {
    return {row.value(first).toString(),     row.value(first + 1).toString(),
            row.value(first + 2).toString(), choicesFrom(row.value(first + 3).toString()),
            row.value(first + 4).toInt(),    row.value(first + 5).toLongLong(),
            row.value(first + 6).toString()};
}

// Makes a rename in folder last through a crash of the system.
void syncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
    // A folder that cannot be opened is skipped without an error.
    const int descriptor = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
#else
    Q_UNUSED(folder);
#endif
}

// Where the JSON state of path is kept once the database replaces it: "<path>.json-backup", or
// the first free "<path>.json-backup-N". A backup that already holds these bytes (an earlier
// attempt ended before the swap) is used again.
QString backupName(const QString& path, const QByteArray& bytes) {
    // Tries ".json-backup", then "-2", "-3" and so on: if ".json-backup" holds other bytes and
    // "-2" is absent, the name is ".json-backup-2".
    for (int n = 1;; ++n) {
        const QString name = path + QStringLiteral(".json-backup") +
                             (n == 1 ? QString() : QStringLiteral("-%1").arg(n));
        QFile existing(name);
        if (!existing.exists())
            return name;
        if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size() &&
            existing.readAll() == bytes)
            return name;
    }
}

} // namespace

namespace {

// Every statement takes its values as bound parameters.
const char* const kStatements[] = {
    "BEGIN IMMEDIATE",
    "COMMIT",
    "ROLLBACK",
    "SELECT username, expires_at FROM tokens WHERE token = ?",
    "INSERT INTO tokens (token, username, expires_at) VALUES (?, ?, ?)",
    "DELETE FROM tokens WHERE token = ?",
    "SELECT username, name, public_key, paired_at FROM devices WHERE device = ?",
    "SELECT 1 FROM devices WHERE username = ? LIMIT 1",
    "SELECT COUNT(*) FROM devices",
    "INSERT INTO devices (device, username, name, public_key, paired_at) VALUES (?, ?, ?, ?, ?)",
    "DELETE FROM devices WHERE device = ?",
    "SELECT username, agent, ip, choices, number, expires_at, status FROM challenges"
    " WHERE challenge = ?",
    "SELECT challenge, username, agent, ip, choices, number, expires_at, status FROM challenges"
    " WHERE username = ? AND status = ? AND expires_at > ? ORDER BY expires_at, challenge",
    "INSERT INTO challenges (challenge, username, agent, ip, choices, number, expires_at, status)"
    " VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
    "UPDATE challenges SET status = ? WHERE challenge = ?",
    "DELETE FROM tokens WHERE expires_at <= ?",
    "DELETE FROM challenges WHERE expires_at <= ?",
};

} // namespace

// An empty path opens a database in memory. A missing or empty file opens directly as a new
// database, and an SQLite file opens as it is. Any other non-empty file is taken over as JSON
// first.
std::unique_ptr<AuthnStore> AuthnStore::open(const QString& path, QString* error, QString* note) {
    // A state file of earlier versions (JSON) becomes a database beside it, which then takes
    // its place in one rename; the JSON stays under another name. A crash at any point leaves
    // either the JSON in place (taken over again at the next start) or the database.
    if (!path.isEmpty() && QFileInfo(path).size() > 0 && !looksLikeSqlite(path)) {
        // A JSON file that cannot be read or parsed stops the open and is left untouched.
        const std::optional<AuthnState> old = readStateFile(path, error);
        if (!old)
            return nullptr;
        // Leftovers of an earlier staging attempt, with their log files, are removed so the import
        // starts from an empty database.
        const QString staged = path + QStringLiteral(".importing");
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            QFile::remove(staged + QLatin1String(suffix));
        {
            std::unique_ptr<AuthnStore> fresh(new AuthnStore);
            if (!fresh->_open(staged, error))
                return nullptr;
            try {
                // _insertAll goes through the ordinary add methods, so the whole import is one
                // transaction, committed below.
                fresh->_insertAll(*old);
            } catch (const StoreFailure& failure) {
                *error = QStringLiteral("cannot take over %1: %2")
                             .arg(path, QString::fromUtf8(failure.what()));
                return nullptr;
            }
            // commit() also syncs the log when one is held, so the import is on disk before the
            // swap.
            if (!fresh->commit()) {
                *error = QStringLiteral("cannot take over %1: the new database was not stored")
                             .arg(path);
                return nullptr;
            }
        } // closing moves the whole log into the database file
        // A non-empty log after closing means not every row is in the staged file itself, so it
        // cannot replace the JSON alone.
        if (QFileInfo(staged + QStringLiteral("-wal")).size() > 0) {
            *error =
                QStringLiteral("cannot take over %1: the new database was not completed").arg(path);
            return nullptr;
        }
        QFile json(path);
        const QByteArray bytes = json.open(QIODevice::ReadOnly) ? json.readAll() : QByteArray();
        // The bytes let backupName reuse a backup that already holds exactly this content.
        const QString kept = backupName(path, bytes);
        // A reused backup already holds these bytes and is not written again.
        if (!QFile::exists(kept)) {
            const DurableWrite copied = replaceFileDurably(kept, bytes);
            if (!copied) {
                *error =
                    QStringLiteral("cannot keep %1 as %2: %3").arg(path, kept, copied.message());
                return nullptr;
            }
        }
        // Log files beside a JSON state belong to no database of ours.
        for (const char* suffix : {"-wal", "-shm", "-journal"})
            QFile::remove(path + QLatin1String(suffix));
        std::error_code failed;
        // On error this rename reports through failed instead of throwing; the UTF-16 paths keep
        // non-ASCII names intact.
        std::filesystem::rename(staged.toStdU16String(), path.toStdU16String(), failed);
        if (failed) {
            *error = QStringLiteral("cannot take over %1: %2")
                         .arg(path, QString::fromStdString(failed.message()));
            return nullptr;
        }
        // Makes the rename itself last through a system crash on Unix.
        syncFolder(QFileInfo(path).absolutePath());
        if (note)
            *note = QStringLiteral("%1 was a JSON state file: its %2 pairings are now in a "
                                   "database in its place, and the JSON file is kept as %3")
                        .arg(path)
                        .arg(old->devices.size())
                        .arg(kept);
    }
    // Reached after a takeover, now opening the renamed database, and for any path that needed
    // none.
    std::unique_ptr<AuthnStore> store(new AuthnStore);
    if (!store->_open(path, error))
        return nullptr;
    return store;
}

// Tears down in dependency order: a running sync is waited for, and waiters are dropped without
// being called. The log descriptor is closed, then the prepared queries, before the connection
// they belong to.
AuthnStore::~AuthnStore() {
    // Changes not yet committed were never acknowledged.
    if (_changing)
        _rollBack();
    _sync.waitForFinished();
    _checkpointer.reset();
    _waiting.clear();
#ifdef Q_OS_UNIX
    if (_logFile >= 0)
        ::close(_logFile);
#endif
    _statements.clear();
    if (!_connection.isEmpty())
        closeSqliteFile(_connection);
}

bool AuthnStore::_open(const QString& path, QString* error) {
    // A unique connection name for each store, so several stores in one process never share a Qt
    // connection.
    _connection =
        QStringLiteral("authn-store-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    const QString where = path.isEmpty() ? QStringLiteral("the database in memory") : path;
    bool ours = false;
    // Passed to openSqliteFile: refuses the file when _isOurs gives none, and records in ours
    // whether the schema already exists.
    const auto check = [&](QSqlDatabase& database, QString* refused) {
        const std::optional<bool> known = _isOurs(database, where, refused);
        ours = known.value_or(false);
        return known.has_value();
    };
    if (!openSqliteFile(_connection, path, error, check)) {
        _connection.clear();
        return false;
    }
    // An empty database gets its tables here; one of ours is used as it is.
    if (!ours && !_createSchema(where, error))
        return false;
    // _run indexes this list by Statement value, so both must match one for one.
    static_assert(std::size(kStatements) == StatementCount);
    QSqlDatabase database = QSqlDatabase::database(_connection);
    for (const char* text : kStatements) {
        auto query = std::make_unique<QSqlQuery>(database);
        if (!query->prepare(QString::fromLatin1(text))) {
            *error = QStringLiteral("cannot prepare the state queries of %1").arg(where);
            return false;
        }
        _statements.push_back(std::move(query));
    }
    // Single-shot with interval 0: the commit runs once control returns to the event loop, so
    // every change made before then joins one transaction.
    _commitTimer.setSingleShot(true);
    _commitTimer.setInterval(0);
    QObject::connect(&_commitTimer, &QTimer::timeout, [this] {
        if (_commitTransaction())
            _startSync();
    });
    QObject::connect(&_sync, &QFutureWatcher<bool>::finished, [this] {
        // A sync that commit() already waited for reports late; it is done with.
        if (!_syncing || !_sync.isFinished())
            return;
        _syncing = false;
        // Releases waiters up to the commit this sync covered, then starts a sync for commits made
        // meanwhile.
        _syncEnded(_sync.result(), _syncingUpTo);
        _startSync();
    });
    // A database in memory keeps _logFile at -1, so each of its commits counts as durable at once.
    if (!path.isEmpty())
        _syncInBackground(path);
    return true;
}

// Only in WAL mode with the -wal file open does the store sync commits itself. synchronous drops
// to NORMAL, and fdatasync on the held descriptor makes commits durable beside the event loop. Any
// failure leaves _logFile at -1.
void AuthnStore::_syncInBackground(const QString& path) {
#ifdef Q_OS_UNIX
    QSqlQuery query(QSqlDatabase::database(_connection));
    if (!query.exec(QStringLiteral("PRAGMA journal_mode")) || !query.next() ||
        query.value(0).toString() != QLatin1String("wal"))
        return;
    const QString log = path + QStringLiteral("-wal");
    _logFile = ::open(QFile::encodeName(log).constData(), O_RDONLY | O_CLOEXEC);
    // Without the log at hand every commit keeps syncing itself (synchronous=FULL).
    if (_logFile < 0 || !query.exec(QStringLiteral("PRAGMA synchronous = NORMAL"))) {
        if (_logFile >= 0)
            ::close(_logFile);
        _logFile = -1;
        return;
    }
    // The log's own name in its folder must last too. With synchronous=NORMAL SQLite still
    // syncs the log before each checkpoint and the database after it.
    syncFolder(QFileInfo(path).absolutePath());
    // Checkpoints mostly run beside the event loop; the writer's own come only when the log has
    // outgrown them (under steady load a passive checkpoint never catches the last commit).
    query.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(kWriterCheckpointPages));
    _checkpointer = std::make_unique<LogCheckpointer>(path);
#else
    Q_UNUSED(path);
#endif
}

// Three outcomes: true for our application id at a version not above ours, false for an entirely
// empty database (id 0, no tables), and none with a reason for anything else or an unreadable one.
std::optional<bool> AuthnStore::_isOurs(QSqlDatabase& database, const QString& where,
                                        QString* error) {
    QSqlQuery query(database);
    const auto number = [&query](const QString& statement) -> std::optional<qint64> {
        if (!query.exec(statement) || !query.next())
            return std::nullopt;
        return query.value(0).toLongLong();
    };
    const auto application = number(QStringLiteral("PRAGMA application_id"));
    const auto version = number(QStringLiteral("PRAGMA user_version"));
    const auto tables = number(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
    if (!application || !version || !tables) {
        *error = QStringLiteral("cannot read %1").arg(where);
        return std::nullopt;
    }
    if (*application == kApplicationId && *version > kSchemaVersion) {
        *error = QStringLiteral("%1 was written by a newer maker-service").arg(where);
        return std::nullopt;
    }
    if (*application == kApplicationId)
        return true;
    if (*application != 0 || *tables != 0) {
        *error = QStringLiteral("%1 is not a maker-service state database").arg(where);
        return std::nullopt;
    }
    return false;
}

bool AuthnStore::_createSchema(const QString& where, QString* error) {
    QSqlQuery query(QSqlDatabase::database(_connection));
    // Tables and indexes are created inside one transaction, so on failure the ones already
    // created are rolled back.
    QStringList statements{QStringLiteral("BEGIN IMMEDIATE")};
    for (const char* text : kSchema)
        statements.append(QString::fromLatin1(text));
    // Pragmas take no bound parameters; these values are the constants above.
    statements.append(QStringLiteral("PRAGMA application_id = %1").arg(kApplicationId));
    statements.append(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    statements.append(QStringLiteral("COMMIT"));
    for (const QString& statement : statements) {
        if (!query.exec(statement)) {
            query.exec(QStringLiteral("ROLLBACK"));
            *error = QStringLiteral("cannot set up %1").arg(where);
            return false;
        }
    }
    return true;
}

void AuthnStore::_insertAll(const AuthnState& state) {
    for (auto it = state.tokens.cbegin(); it != state.tokens.cend(); ++it)
        addToken(it.key(), it.value());
    for (auto it = state.devices.cbegin(); it != state.devices.cend(); ++it)
        addDevice(it.key(), it.value());
    for (auto it = state.challenges.cbegin(); it != state.challenges.cend(); ++it)
        addChallenge(it.key(), it.value());
}

// Binds values in order and executes the prepared statement. It throws StoreFailure naming the
// statement on failure, and at once once a sync has failed. The query stays active until the
// caller calls finish().
QSqlQuery& AuthnStore::_run(Statement statement, const QVariantList& values) const {
    if (_broken)
        throw StoreFailure("the state on disk is unknown after a failed sync; restart the service");
    QSqlQuery& query = *_statements[static_cast<std::size_t>(statement)];
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QVariant& value = values.at(i);
        // A null text would be bound as SQL NULL; the columns hold empty texts instead.
        const bool nullText = value.typeId() == QMetaType::QString && value.toString().isNull();
        query.bindValue(static_cast<int>(i), nullText ? QVariant(QStringLiteral("")) : value);
    }
    if (!query.exec())
        throw StoreFailure(kStatements[statement]);
    return query;
}

// Opens a transaction only when none is open and starts the commit timer; later changes join it
// until the commit.
void AuthnStore::_begin() {
    if (_changing)
        return;
    _run(Begin, {}).finish();
    _changing = true;
    _commitTimer.start();
}

// Any failing change rolls back the whole open transaction, including earlier changes in it,
// before rethrowing.
void AuthnStore::_change(Statement statement, const QVariantList& values) {
    _begin();
    try {
        _run(statement, values).finish();
    } catch (const StoreFailure&) {
        _rollBack();
        throw;
    }
}

// Undoes the bookkeeping of the uncommitted transaction. Marks for commit _committed + 1 are
// dropped from the back of _dirtyOrder, and _seen falls to at most _committed. Waiters for that
// number are told false in their queued order.
void AuthnStore::_rollBack() {
    // SQLite may have ended the transaction itself; a rollback then fails harmlessly.
    _statements[Rollback]->exec();
    _changing = false;
    _commitTimer.stop();
    const quint64 lost = _committed + 1;
    while (!_dirtyOrder.empty() && _dirtyOrder.back().first == lost) {
        const auto found = _dirty.constFind(_dirtyOrder.back().second);
        // Only keys whose latest mark is this transaction lose it.
        if (found != _dirty.cend() && *found == lost)
            _dirty.erase(found);
        _dirtyOrder.pop_back();
    }
    _seen = std::min(_seen, _committed);
    // The waiters of the transaction are the last ones; earlier commits still stand.
    std::vector<Waiter> failed;
    while (!_waiting.empty() && _waiting.back().commit > _committed) {
        failed.insert(failed.begin(), std::move(_waiting.back()));
        _waiting.pop_back();
    }
    for (Waiter& waiter : failed)
        waiter.done(false);
}

// True when nothing is open. A COMMIT that fails, or one refused because the store is broken,
// rolls back and fails the transaction's waiters.
bool AuthnStore::_commitTransaction() {
    if (!_changing)
        return true;
    if (_broken || !_statements[Commit]->exec()) {
        _rollBack();
        return false;
    }
    _changing = false;
    _commitTimer.stop();
    ++_committed;
    if (_logFile < 0)
        _syncEnded(true, _committed); // the commit synced itself
    return true;
}

// One sync at a time, covering every commit up to the number taken now. Commits made while it runs
// wait for the next sync, which the finished handler starts.
void AuthnStore::_startSync() {
    if (_syncing || _broken || _durable == _committed)
        return;
    _syncing = true;
    _syncingUpTo = _committed;
    const int log = _logFile;
    _sync.setFuture(QtConcurrent::run([log] {
#ifdef Q_OS_UNIX
        return ::fdatasync(log) == 0;
#else
        Q_UNUSED(log);
        return true;
#endif
    }));
}

// A failure breaks the store and fails every waiter, since which commits reached the disk is
// unknown. On success, if _durable becomes 4, marks from commits 1 to 4 are dropped and waiters
// needing commit 4 or lower get true.
void AuthnStore::_syncEnded(bool synced, quint64 upTo) {
    if (!synced) {
        _broken = true;
        std::fprintf(stderr, "maker-service: the state could not be written to disk; every "
                             "request now fails until the service is restarted\n");
        _release(std::numeric_limits<quint64>::max(), false);
        return;
    }
    _durable = std::max(_durable, upTo);
#ifdef Q_OS_UNIX
    // A log over 1000 pages, 4096000 bytes, asks the background checkpointer to run.
    struct stat log {};
    if (_checkpointer && ::fstat(_logFile, &log) == 0 &&
        log.st_size > kBackgroundCheckpointPages * 4096)
        _checkpointer->request();
#endif
    while (!_dirtyOrder.empty() && _dirtyOrder.front().first <= _durable) {
        const auto found = _dirty.constFind(_dirtyOrder.front().second);
        if (found != _dirty.cend() && *found <= _durable)
            _dirty.erase(found);
        _dirtyOrder.pop_front();
    }
    _release(_durable, true);
}

void AuthnStore::_release(quint64 upTo, bool stored) {
    // Answers go out from here and may read the next requests, which start new changes and
    // add waiters: the ones to call are taken out first.
    auto end = _waiting.begin();
    // Waiters are kept sorted by commit, so the ones due form a prefix.
    while (end != _waiting.end() && end->commit <= upTo)
        ++end;
    std::vector<Waiter> ready(std::make_move_iterator(_waiting.begin()),
                              std::make_move_iterator(end));
    _waiting.erase(_waiting.begin(), end);
    for (Waiter& waiter : ready)
        waiter.done(stored);
}

// Reading a key marked by a commit that is not yet durable raises _seen to that commit; a key with
// no mark leaves _seen alone. A device added in commit 7 and read while _durable is 6 makes _seen
// 7.
void AuthnStore::_touch(const QString& key) const {
    const auto found = _dirty.constFind(key);
    if (found != _dirty.cend())
        _seen = std::max(_seen, *found);
}

// Every change belongs to the commit still to come, _committed + 1, so a reply that changed
// something waits for that commit.
void AuthnStore::_mark(const QString& key) {
    const quint64 commit = _committed + 1;
    _dirty.insert(key, commit);
    _dirtyOrder.emplace_back(commit, key);
    _seen = commit;
}

bool AuthnStore::whenStored(std::function<void(bool)> done) {
    // Takes and resets _seen, so each call covers only what was read or changed since the previous
    // call.
    const quint64 needed = std::exchange(_seen, 0);
    // After a failed sync every reply is a refusal already.
    if (_broken || needed <= _durable)
        return false;
    // Queued after any waiter with the same commit number, so waiters are called in the order they
    // asked.
    const auto at =
        std::upper_bound(_waiting.begin(), _waiting.end(), needed,
                         [](quint64 commit, const Waiter& w) { return commit < w.commit; });
    _waiting.insert(at, Waiter{needed, std::move(done)});
    return true;
}

// Commits and makes durable in line: waits for a running sync, then syncs the log itself if
// commits are still not durable. False when the commit failed or the store is broken.
bool AuthnStore::commit() {
    if (!_commitTransaction())
        return false;
    // In-line, for a caller that cannot wait for the event loop: the sync under way first.
    if (_syncing) {
        _sync.waitForFinished();
        _syncing = false;
        _syncEnded(_sync.result(), _syncingUpTo);
    }
#ifdef Q_OS_UNIX
    if (_durable < _committed && !_broken)
        _syncEnded(::fdatasync(_logFile) == 0, _committed);
#endif
    return !_broken;
}

namespace {

// Prefixes keep the kinds of key apart in _dirty, so a token and a device id with the same text
// never share a mark.
QString tokenKey(const QString& token) {
    return QStringLiteral("t/") + token;
}
QString deviceKey(const QString& id) {
    return QStringLiteral("d/") + id;
}
// A user key stands for the user's device and challenge lists, and every change that alters them
// marks it.
QString userKey(const QString& username) {
    return QStringLiteral("u/") + username;
}
QString challengeKey(const QString& id) {
    return QStringLiteral("c/") + id;
}

} // namespace

std::optional<PairingToken> AuthnStore::token(const QString& token) const {
    _touch(tokenKey(token));
    QSqlQuery& query = _run(SelectToken, {token});
    std::optional<PairingToken> found;
    if (query.next())
        found = PairingToken{query.value(0).toString(), query.value(1).toLongLong()};
    query.finish();
    return found;
}

std::optional<DeviceRecord> AuthnStore::device(const QString& id) const {
    _touch(deviceKey(id));
    QSqlQuery& query = _run(SelectDevice, {id});
    std::optional<DeviceRecord> found;
    if (query.next())
        found = DeviceRecord{query.value(0).toString(), query.value(1).toString(),
                             query.value(2).toString(), query.value(3).toLongLong()};
    query.finish();
    return found;
}

bool AuthnStore::hasDeviceOf(const QString& username) const {
    _touch(userKey(username));
    QSqlQuery& query = _run(SelectDeviceOf, {username});
    const bool found = query.next();
    query.finish();
    return found;
}

int AuthnStore::deviceCount() const {
    // A count depends on every row, so the reply waits for the latest commit, including the open
    // transaction.
    _seen = std::max(_seen, _committed + (_changing ? 1 : 0)); // every row
    QSqlQuery& query = _run(CountDevices, {});
    const int count = query.next() ? query.value(0).toInt() : 0;
    query.finish();
    return count;
}

std::optional<Challenge> AuthnStore::challenge(const QString& id) const {
    _touch(challengeKey(id));
    QSqlQuery& query = _run(SelectChallenge, {id});
    std::optional<Challenge> found;
    if (query.next())
        found = challengeFrom(query, 0);
    query.finish();
    return found;
}

QList<QPair<QString, Challenge>> AuthnStore::challengesOf(const QString& username,
                                                          const QString& status,
                                                          qint64 expiringAfterMillis) const {
    // Touching the user key covers new challenges and status changes, since both mark it.
    _touch(userKey(username));
    QSqlQuery& query = _run(SelectChallengesOf, {username, status, expiringAfterMillis});
    QList<QPair<QString, Challenge>> found;
    while (query.next())
        found.append({query.value(0).toString(), challengeFrom(query, 1)});
    query.finish();
    return found;
}

void AuthnStore::addToken(const QString& token, const PairingToken& record) {
    _change(InsertToken, {token, record.username, record.expiresAtMillis});
    _mark(tokenKey(token));
}

void AuthnStore::removeToken(const QString& token) {
    _change(DeleteToken, {token});
    _mark(tokenKey(token));
}

void AuthnStore::addDevice(const QString& id, const DeviceRecord& record) {
    _change(InsertDevice,
            {id, record.username, record.name, record.publicKey, record.pairedAtMillis});
    _mark(deviceKey(id));
    _mark(userKey(record.username));
}

void AuthnStore::removeDevice(const QString& id) {
    // Reads the record first to learn its user, so the user key can be marked; that read also
    // touches the device key.
    const std::optional<DeviceRecord> record = device(id);
    _change(DeleteDevice, {id});
    _mark(deviceKey(id));
    if (record)
        _mark(userKey(record->username));
}

void AuthnStore::addChallenge(const QString& id, const Challenge& challenge) {
    _change(InsertChallenge,
            {id, challenge.username, challenge.agent, challenge.ip, choicesText(challenge.choices),
             challenge.number, challenge.expiresAtMillis, challenge.status});
    _mark(challengeKey(id));
    _mark(userKey(challenge.username));
}

void AuthnStore::setChallengeStatus(const QString& id, const QString& status) {
    // Reads the challenge first so its user's key can be marked along with the challenge's own.
    const std::optional<Challenge> found = challenge(id);
    _change(UpdateChallengeStatus, {status, id});
    _mark(challengeKey(id));
    if (found)
        _mark(userKey(found->username));
}

// What ran out is filtered out of every answer already, so its deletion marks no rows.
void AuthnStore::removeExpired(qint64 tokensBeforeMillis, qint64 challengesBeforeMillis) {
    // Both deletions join the current transaction, each with its own cut-off.
    _change(DeleteExpiredTokens, {tokensBeforeMillis});
    _change(DeleteExpiredChallenges, {challengesBeforeMillis});
}

} // namespace keywell::service
