#include "service/log_checkpointer.h"

#include "service/sqlite_file.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QUuid>

namespace keywell::service {

LogCheckpointer::LogCheckpointer(QString path)
    : _path(std::move(path)), _thread([this] { _run(); }) {}

LogCheckpointer::~LogCheckpointer() {
    {
        std::lock_guard lock(_mutex);
        _stopping = true;
    }
    _wake.notify_one();
    _thread.join();
}

void LogCheckpointer::request() {
    {
        std::lock_guard lock(_mutex);
        _wanted = true;
    }
    _wake.notify_one();
}

void LogCheckpointer::_run() {
    // A connection is used on the thread that opened it only.
    const QString connection =
        QStringLiteral("log-checkpointer-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    QString error;
    const bool open = openSqliteFile(connection, _path, &error);
    for (;;) {
        {
            std::unique_lock lock(_mutex);
            _wake.wait(lock, [this] { return _wanted || _stopping; });
            if (_stopping)
                break;
            _wanted = false;
        }
        if (!open)
            continue;
        // The writer goes on meanwhile; a failed or partial checkpoint is tried again later.
        QSqlQuery(QSqlDatabase::database(connection))
            .exec(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));
    }
    closeSqliteFile(connection);
}

} // namespace keywell::service
