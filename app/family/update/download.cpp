/*
 * Fetches an update package into a folder so that at most one transfer writes a given target at a
 * time. olvaDownload checks the address and the folder, reuses a verified package already present,
 * and otherwise starts or joins a SharedDownload. Each SharedDownload is registered under its
 * target's absolute path in a process-wide table. Every caller joins as a waiter with its own
 * progress callback and completion, and an OlvaDownloadCancel completes only that waiter. The last
 * waiter to leave stops the transfer and deletes the partial file. When the transfer ends, its
 * result is checked, renamed into place and handed to all remaining waiters together.
 */
#include "family/update/download.h"

#include "family/core/package_check.h"
#include "platform/durable_file.h"
#include "ui/completion.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPointer>
#include <vector>

namespace keywell {

namespace {

// Builds a result with no file. Callers always pass a non-empty error, which is what makes ok()
// false.
OlvaDownloadResult failure(OlvaDownloadFailure kind, QString error) {
    return {QString(), std::move(error), kind};
}

// One transfer into target + ".part", shared by every caller that asks for the same package
// while it runs. Each caller waits on a completion of its own, so one can leave early.
class SharedDownload final : public QObject {
public:
    SharedDownload(OlvaPackageOffer offer, QString target, OlvaTransferLimits limits)
        : _offer(std::move(offer)), _target(std::move(target)), _part(_target + ".part") {
        // Registered before the transfer starts, so a call that arrives meanwhile joins this
        // download instead of writing the same .part. Any leftover .part from an earlier run is
        // removed before the new transfer opens it.
        running().insert(_target, this);
        QFile::remove(_part);
        // The transfer writes into the .part file and reports fractions, which are passed on to
        // every waiter that gave a progress callback.
        _transfer = new OlvaPackageTransfer(QUrl(_offer.url), _part, _offer.size, limits,
                                            [this](double fraction) {
                                                // A waiter may leave from its own callback.
                                                const std::vector<Waiter> waiters = _waiters;
                                                for (const Waiter& waiter : waiters)
                                                    if (waiter.progress)
                                                        waiter.progress(fraction);
                                            });
        // Parented to this object so it is destroyed with it. Its finished signal is routed to
        // ended().
        _transfer->setParent(this);
        connect(_transfer, &OlvaPackageTransfer::finished, this, &SharedDownload::ended);
        _transfer->start();
    }
    // Removes the table entry only if it still points here, so a newer download registered under
    // the same target stays listed.
    ~SharedDownload() override {
        if (running().value(_target) == this)
            running().remove(_target);
    }

    // Maps an absolute target path to its running download. QPointer entries read as null once
    // their object is deleted, and olvaDownload treats a null entry as no download running.
    static QHash<QString, QPointer<SharedDownload>>& running() {
        static QHash<QString, QPointer<SharedDownload>> downloads;
        return downloads;
    }

    const OlvaPackageOffer& offer() const { return _offer; }

    // Ids start at 1 and grow within each download, so leave() can remove one waiter by its id
    // after others have gone.
    int join(std::function<void(double)> progress, ui::Completion<OlvaDownloadResult> done) {
        _waiters.push_back({++_lastId, std::move(progress), std::move(done)});
        return _lastId;
    }

    // A waiter that no longer waits; with none left the transfer stops and its file goes.
    void leave(int id) {
        // An unknown id erases nothing. While any waiter remains, or once the download has
        // finished, leave() does nothing more.
        std::erase_if(_waiters, [id](const Waiter& waiter) { return waiter.id == id; });
        if (!_waiters.empty() || _finished)
            return;
        _finished = true;
        // Setting _finished first means a later ended() call cannot complete the waiters again.
        delete _transfer;
        _transfer = nullptr;
        QFile::remove(_part);
        running().remove(_target);
        deleteLater();
    }

private:
    struct Waiter {
        int id;
        std::function<void(double)> progress;
        ui::Completion<OlvaDownloadResult> done;
    };

    // Ignored after leave() or finish(), so waiters are never completed twice.
    void ended(const QString& error) {
        if (_finished)
            return;
        const qint64 received = _transfer->received();
        finish(outcome(error, received));
    }

    // Checks run in order: the transfer error, then the byte count (skipped when the offer's size
    // is 0), then the package check, then the rename; each failure deletes the .part. Errors
    // beginning "cannot write" count as Local and other transfer errors as Network. Example: an
    // offer of 1000 bytes with 998 received gives Network "incomplete download".
    OlvaDownloadResult outcome(const QString& error, qint64 received) {
        if (!error.isEmpty()) {
            QFile::remove(_part);
            return failure(error.startsWith(QLatin1String("cannot write"))
                               ? OlvaDownloadFailure::Local
                               : OlvaDownloadFailure::Network,
                           error);
        }
        if (_offer.size > 0 && received != _offer.size) {
            QFile::remove(_part);
            return failure(OlvaDownloadFailure::Network, QStringLiteral("incomplete download"));
        }
        if (!olvaPackageVerified(_part, _offer)) {
            QFile::remove(_part);
            return failure(OlvaDownloadFailure::Package, QStringLiteral("package check failed"));
        }
        // One rename over the old file: a crash leaves the old package or the new one.
        if (!renameDurably(_part, _target)) {
            QFile::remove(_part);
            return failure(OlvaDownloadFailure::Local, QStringLiteral("cannot store the package"));
        }
        return {_target, QString(), OlvaDownloadFailure::None};
    }

    // Every waiter gets the same result. The table entry goes first, so a new call after this one
    // starts afresh; deleteLater defers the deletion until control returns to the event loop.
    void finish(const OlvaDownloadResult& result) {
        _finished = true;
        running().remove(_target);
        for (Waiter& waiter : _waiters)
            waiter.done.complete(result);
        _waiters.clear();
        deleteLater();
    }

    OlvaPackageOffer _offer;
    QString _target;
    QString _part;
    OlvaPackageTransfer* _transfer = nullptr;
    std::vector<Waiter> _waiters;
    int _lastId = 0;
    bool _finished = false;
};

// Deletes files whose names begin with appId-, except name and scripts, and except anything a
// running download owns: its target, or its target plus ".part" (chopped(5) strips that suffix).
// Example: "authenticator-100.zip.part" stays while "authenticator-100.zip" is being downloaded.
void removeOlderPackages(const QDir& folder, const QString& appId, const QString& name) {
    const QString prefix = appId + QLatin1Char('-');
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString entryName = entry.fileName();
        const bool downloading =
            SharedDownload::running().contains(entry.absoluteFilePath()) ||
            (entryName.endsWith(QLatin1String(".part")) &&
             SharedDownload::running().contains(entry.absoluteFilePath().chopped(5)));
        if (entryName.startsWith(prefix) && entryName != name && !downloading &&
            !entryName.endsWith(QLatin1String(".ps1")) && !entryName.endsWith(QLatin1String(".sh")))
            QFile::remove(entry.filePath());
    }
}

} // namespace

// Each default-constructed canceller gets fresh state. Copies share it, so cancelling any copy
// cancels them all.
OlvaDownloadCancel::OlvaDownloadCancel() : _state(std::make_shared<State>()) {}

// Only the first call runs the action. std::exchange empties the stored action before it runs, so
// the action cannot run twice.
void OlvaDownloadCancel::cancel() const {
    if (_state->cancelled)
        return;
    _state->cancelled = true;
    if (const std::function<void()> action = std::exchange(_state->action, {}))
        action();
}

bool OlvaDownloadCancel::isCancelled() const {
    return _state->cancelled;
}

// Replaces any earlier action. An empty function detaches it, which olvaDownload does once its
// wait is over.
void OlvaDownloadCancel::onCancel(std::function<void()> action) const {
    _state->action = std::move(action);
}

// All of these checks run before any file is touched. The address must yield a package name and be
// allowed, the folder must exist, and a caller that has already cancelled gets Cancelled at once.
QCoro::Task<OlvaDownloadResult> olvaDownload(OlvaPackageOffer offer, QString appId, QString folder,
                                             std::function<void(double)> progress,
                                             OlvaTransferLimits limits, OlvaDownloadCancel cancel) {
    const std::optional<QString> name = olvaPackageName(offer.url);
    if (!name || !olvaDownloadAllowed(offer.url))
        co_return failure(OlvaDownloadFailure::Network, QStringLiteral("package address refused"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return failure(OlvaDownloadFailure::Local, QStringLiteral("no update folder"));
    if (cancel.isCancelled())
        co_return failure(OlvaDownloadFailure::Cancelled, QStringLiteral("cancelled"));
    const QDir dir(folder);
    const QString target = QFileInfo(dir.filePath(*name)).absoluteFilePath();

    QPointer<SharedDownload> shared = SharedDownload::running().value(target);
    // Only the caller that starts a download removes older packages and looks for a reusable file;
    // a caller that joins skips both. A file is reused only if it is a regular file, not a link,
    // its size matches the offer (any size when the offer gives 0), and it verifies.
    if (!shared) {
        removeOlderPackages(dir, appId, *name);
        const QFileInfo existing(target);
        if (existing.isFile() && !existing.isSymLink() &&
            (offer.size == 0 || offer.size == existing.size()) &&
            olvaPackageVerified(target, offer))
            co_return OlvaDownloadResult{target, QString(), OlvaDownloadFailure::None};
        shared = new SharedDownload(offer, target, limits);
    }
    // Joined a download of another offer for the same file: its package is checked against this
    // caller's offer too before it is used.
    const bool sameOffer = shared->offer() == offer;
    // Each caller has its own completion, so cancelling completes this caller without touching the
    // other waiters.
    ui::Completion<OlvaDownloadResult> done;
    const int id = shared->join(std::move(progress), done);
    // The QPointer reads null once the download has deleted itself, and leave is skipped in that
    // case.
    cancel.onCancel([shared, id, done]() mutable {
        done.complete(failure(OlvaDownloadFailure::Cancelled, QStringLiteral("cancelled")));
        if (shared)
            shared->leave(id);
    });
    OlvaDownloadResult result = co_await done;
    // Detaches the action, so cancelling after the wait no longer reaches this download.
    cancel.onCancel({});
    // Example: an offer of 2000 bytes that meets a 1990-byte file is refused here, even though the
    // other caller's offer accepted that file.
    if (result.ok() && !sameOffer &&
        ((offer.size != 0 && offer.size != QFileInfo(result.file).size()) ||
         !olvaPackageVerified(result.file, offer)))
        co_return failure(OlvaDownloadFailure::Package, QStringLiteral("package check failed"));
    co_return result;
}

} // namespace keywell
