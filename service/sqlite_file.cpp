#include "service/sqlite_file.h"

#include "platform/durable_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

namespace keywell::service {

namespace {

constexpr QFile::Permissions kOwnerFile = QFile::ReadOwner | QFile::WriteOwner;
constexpr QFile::Permissions kOwnerFolder = kOwnerFile | QFile::ExeOwner;

// Creates the folders of path that do not exist yet, each for the owner only. Folders that
// exist are left as they are: they may be shared (a temporary folder, a home).
bool makeFolders(const QString& folder, QString* error) {
    QStringList missing;
    QString at = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    while (!QFileInfo::exists(at)) {
        missing.prepend(at);
        const QString up = QFileInfo(at).path();
        if (up == at)
            break;
        at = up;
    }
    for (const QString& path : missing) {
        if (!QDir().mkdir(path, kOwnerFolder) && !QFileInfo(path).isDir()) {
            *error = QStringLiteral("cannot create the folder %1").arg(path);
            return false;
        }
    }
    return true;
}

// Takes group and other access away from a file of the database that exists (an earlier version
// made them with the umask's bits); a read-only file stays read-only.
void keepPrivate(const QString& path) {
    constexpr QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                          QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
    const QFile::Permissions now = QFile::permissions(path);
    if (QFileInfo::exists(path) && (now & others))
        QFile::setPermissions(path, now & ~others);
}

bool pragma(QSqlDatabase& database, const QString& statement, QString* value) {
    QSqlQuery query(database);
    if (!query.exec(statement))
        return false;
    if (value)
        *value = query.next() ? query.value(0).toString() : QString();
    return true;
}

} // namespace

bool looksLikeSqlite(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return file.read(16) == QByteArray("SQLite format 3\0", 16);
}

bool openSqliteFile(const QString& connection, const QString& path, QString* error,
                    const std::function<bool(QSqlDatabase&, QString*)>& check) {
    if (!path.isEmpty()) {
        const QFileInfo info(path);
        if (!makeFolders(info.absolutePath(), error))
            return false;
        // SQLite gives its log files the mode of the database file, so making that one 0600
        // before SQLite first opens it keeps all of them private.
        if (!info.exists() && !keywell::createOwnerOnlyFile(path, {})) {
            *error = QStringLiteral("cannot create %1").arg(path);
            return false;
        }
        for (const char* suffix : {"", "-wal", "-shm", "-journal"})
            keepPrivate(path + QLatin1String(suffix));
    }
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    database.setDatabaseName(path.isEmpty() ? QStringLiteral(":memory:") : path);
    const QString where = path.isEmpty() ? QStringLiteral("the database in memory") : path;
    const auto refuse = [&](const QString& reason) {
        *error = reason;
        database = QSqlDatabase();
        closeSqliteFile(connection);
        return false;
    };
    if (!database.open())
        return refuse(QStringLiteral("cannot open %1: %2").arg(where, database.lastError().text()));
    QString refused;
    if (check && !check(database, &refused))
        return refuse(refused);
    QString mode;
    QString synchronous;
    if (!pragma(database, QStringLiteral("PRAGMA journal_mode = WAL"), &mode) ||
        !pragma(database, QStringLiteral("PRAGMA synchronous = FULL"), nullptr) ||
        !pragma(database, QStringLiteral("PRAGMA synchronous"), &synchronous) ||
        synchronous != QLatin1String("2"))
        return refuse(
            QStringLiteral("cannot set up %1: %2").arg(where, database.lastError().text()));
    return true;
}

void closeSqliteFile(const QString& connection) {
    {
        QSqlDatabase database = QSqlDatabase::database(connection, false);
        if (database.isOpen())
            database.close();
    }
    QSqlDatabase::removeDatabase(connection);
}

} // namespace keywell::service
