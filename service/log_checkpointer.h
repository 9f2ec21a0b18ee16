#pragma once

#include <QString>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace keywell::service {

// Copies an SQLite database's write-ahead log into the database file on a thread of its own,
// through a connection of its own. Its checkpoints are passive: they neither wait for the writer
// nor stop it, and they sync the log and the database on this thread. The writer's own
// checkpoints, which stop its thread for two syncs, then find little left to copy and can be rare.
class LogCheckpointer {
public:
    explicit LogCheckpointer(QString path);
    // Ends the checkpoint under way, if any, and the thread.
    ~LogCheckpointer();
    LogCheckpointer(const LogCheckpointer&) = delete;
    LogCheckpointer& operator=(const LogCheckpointer&) = delete;

    // A checkpoint soon; requests made while one runs make one more.
    void request();

private:
    void _run();

    QString _path;
    std::mutex _mutex;
    std::condition_variable _wake;
    bool _wanted = false;
    bool _stopping = false;
    std::thread _thread;
};

} // namespace keywell::service
