/*
 * Fetches a package offer into the update folder and returns its path or an error message. Older
 * packages of the same app are removed first, and a verified copy already on disk is reused.
 * Otherwise the file is downloaded to name.part, checked for size and content, and only then
 * renamed, so the final name never holds an unchecked file.
 */
#include "link/olva_download.h"

#include "link/olva_package_check.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <memory>

namespace keywell {

namespace {

// The coroutine can resume while the transfer is still emitting finished, so the transfer is
// deleted from the event loop rather than at once.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// With appId notes and name notes-2.zip, notes-1.zip, notes-1.zip.log and notes-2.zip.part are
// removed, while the current package and any .ps1 or .sh file stay.
void removeOlderPackages(const QDir& folder, const QString& appId, const QString& name) {
    const QString prefix = appId + QLatin1Char('-');
    const QFileInfoList entries =
        folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        const QString entryName = entry.fileName();
        if (entryName.startsWith(prefix) && entryName != name &&
            !entryName.endsWith(QLatin1String(".ps1")) && !entryName.endsWith(QLatin1String(".sh")))
            QFile::remove(entry.filePath());
    }
}

OlvaDownloadResult failure(QString error) {
    return {QString(), std::move(error)};
}

} // namespace

QCoro::Task<OlvaDownloadResult> olvaDownload(OlvaPackageOffer offer, QString appId, QString folder,
                                             std::function<void(double)> progress,
                                             OlvaTransferLimits limits) {
    const std::optional<QString> name = olvaPackageName(offer.url);
    if (!name || !olvaDownloadAllowed(offer.url))
        co_return failure(QStringLiteral("package address refused"));
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        co_return failure(QStringLiteral("no update folder"));
    const QDir dir(folder);
    removeOlderPackages(dir, appId, *name);

    const QString target = dir.filePath(*name);
    const QFileInfo existing(target);
    // An offer size of 0 skips the size match; a symbolic link is never reused.
    if (existing.isFile() && !existing.isSymLink() &&
        (offer.size == 0 || offer.size == existing.size()) && olvaPackageVerified(target, offer))
        co_return OlvaDownloadResult{target, QString()};

    const QString part = target + QStringLiteral(".part");
    QFile::remove(part);
    std::unique_ptr<OlvaPackageTransfer, DeleteLater> transfer(
        new OlvaPackageTransfer(QUrl(offer.url), part, offer.size, limits, std::move(progress)));
    // The awaiter exists before start, so a finished emitted at once is not missed. No value means
    // transfer lost, and an empty error means success.
    auto ended = qCoro(transfer.get(), &OlvaPackageTransfer::finished);
    transfer->start();
    const std::optional<QString> endedWith = co_await std::move(ended);
    const QString error = endedWith.value_or(QStringLiteral("transfer lost"));
    const qint64 received = transfer->received();
    if (!error.isEmpty()) {
        QFile::remove(part);
        co_return failure(error);
    }
    if (offer.size > 0 && received != offer.size) {
        QFile::remove(part);
        co_return failure(QStringLiteral("incomplete download"));
    }
    if (!olvaPackageVerified(part, offer)) {
        QFile::remove(part);
        co_return failure(QStringLiteral("package check failed"));
    }
    // QFile::rename does not replace an existing file, so any old target goes first.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        co_return failure(QStringLiteral("cannot store the package"));
    }
    co_return OlvaDownloadResult{target, QString()};
}

} // namespace keywell
