/*
 * Finds, downloads and hands over updates of this app itself. olvaCheckForUpdates runs once per
 * process. It first lets _pendingWindows apply a package recorded in "olva.update.ready" by an
 * earlier session, if that package is newer and verifies again. Otherwise olvaSelfUpdate looks up
 * this app's offer, the update count is published, and a found package is downloaded, recorded,
 * handed to the install-on-exit step and offered as a restart. runOlvaUpdate does the same on
 * demand, with visible progress and cancellation.
 */
#include "family/update/update.h"

#include "family/core/build_number.h"
#include "family/core/hookup.h"
#include "family/core/link_text.h"
#include "family/core/package_check.h"
#include "family/core/registry.h"
#include "family/update/download.h"
#include "family/update/process_control.h"
#include "family/update/update_apply.h"
#include "family/update/update_folder.h"
#include "family/update/update_prompt.h"
#include "platform/preferences.h"

#include "json/bounded_json.h"
#include <QCoroTimer>
#include <QFileInfo>
#include <cmath>
#include <cstdint>

namespace keywell {

namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

const QString readyKey = QStringLiteral("olva.update.ready");
// When this holds the recorded build, that package was already tried at a start and is not run
// again here.
const QString triedKey = QStringLiteral("olva.update.tried");
// This app's registry id. It also serves as the name prefix that olvaDownload uses to clear this
// app's older packages.
const QString selfId = QStringLiteral("authenticator");

// What "olva.update.ready" holds: the downloaded build and package, and the offer's integrity
// reference, so that a package is checked again before it is run at a later start.
struct ReadyRecord {
    // An absent or unreadable record reads as build 0 with an empty path.
    qint64 build = 0;
    QString path;
    QString sha256;
    QString sig;
};

// The stored build: a whole JSON number, or one written with a zero fraction (491600.0, as
// another writer may store it), as that whole number. Anything else (491600.5, text, a number
// beyond range) makes the record unreadable.
std::optional<qint64> storedBuild(const Json& value) {
    // Unsigned values above INT64_MAX are refused rather than wrapped.
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() <= std::uint64_t(INT64_MAX)
                   ? std::optional<qint64>(qint64(value.get<std::uint64_t>()))
                   : std::nullopt;
    if (value.is_number_integer())
        return value.get<qint64>();
    if (!value.is_number_float())
        return std::nullopt;
    const double number = value.get<double>();
    // Within ±2^53 every whole number is exact as a double, and far beyond any build.
    constexpr double exact = 9007199254740992.0;
    // Example: 491600.0 passes and becomes 491600; 491600.5 fails the trunc test; infinity and NaN
    // fail isfinite.
    if (!std::isfinite(number) || std::fabs(number) > exact || std::trunc(number) != number)
        return std::nullopt;
    return qint64(number);
}

// The record, or an empty one (build 0, no path) when there is none or it cannot be read.
ReadyRecord readReady(const Preferences& preferences) {
    ReadyRecord record;
    const QByteArray text = preferences.text(readyKey).value_or(QString()).toUtf8();
    const auto parsed = parseBoundedJson(std::string_view(text.constData(), text.size()));
    if (!parsed || !parsed->is_object())
        return record;
    // A missing or non-string field reads as empty text instead of spoiling the record.
    const auto field = [&](const char* key) {
        const auto found = parsed->find(key);
        return found != parsed->end() && found->is_string()
                   ? QString::fromStdString(found->get<std::string>())
                   : QString();
    };
    // A missing "build" reads as 0. A present but unreadable one leaves the whole record empty.
    const auto build = parsed->find("build");
    const std::optional<qint64> number =
        build != parsed->end() ? storedBuild(*build) : std::optional<qint64>(0);
    if (!number)
        return record;
    record.build = *number;
    record.path = field("path");
    record.sha256 = field("sha256");
    record.sig = field("sig");
    return record;
}

void storeReady(Preferences& preferences, const OlvaUpdate& update, const QString& path) {
    // Keeps the offer's sha256 and sig beside the path, so _pendingWindows can verify the file
    // again at a later start.
    const Json record = {{"build", update.build},
                         {"path", path.toStdString()},
                         {"sha256", update.sha256.toStdString()},
                         {"sig", update.sig.toStdString()}};
    preferences.setText(readyKey, QString::fromStdString(record.dump()));
}

// Windows builds use the app's windows offer; every other desktop uses its linuxOffer.
const std::optional<nlohmann::ordered_json>& desktopMap(const OlvaApp& app) {
#ifdef Q_OS_WIN
    return app.windows;
#else
    return app.linuxOffer;
#endif
}

bool installWritable() {
    return olvaInstallFolderWritable(olvaProcessControl().programPath());
}

// The prompt is held by shared pointer so it stays alive across the await. If the user declines,
// nothing happens here; the package was already handed to _installOnExit by the caller.
QCoro::Task<void> offerRestart(std::shared_ptr<UpdatePrompt> prompt, QString package,
                               qint64 build) {
    auto showing =
        prompt->offer(rt(QStringLiteral("Update downloaded — it installs when you close the app.")),
                      rt(QStringLiteral("Restart now")));
    const bool restart = co_await std::move(showing);
    if (restart)
        _applyWindows(package, build, true);
}

// Set by the first call to olvaCheckForUpdates, so later calls in the same process return at once,
// even when the first found no prompt present.
bool checkedForUpdates = false;

} // namespace

// The key check comes first, so a copy that fails both checks reports NoReleaseKey.
OlvaSelfUpdateBlock olvaSelfUpdateBlock() {
    if (!olvaTrustsReleaseKey())
        return OlvaSelfUpdateBlock::NoReleaseKey;
    if (!installWritable())
        return OlvaSelfUpdateBlock::InstallNotWritable;
    return OlvaSelfUpdateBlock::None;
}

// None yields empty text.
QString olvaSelfUpdateBlockText(OlvaSelfUpdateBlock block) {
    switch (block) {
    case OlvaSelfUpdateBlock::NoReleaseKey:
        return rt(QStringLiteral("This copy does not update itself — updates come through its "
                                 "installer or package manager."));
    case OlvaSelfUpdateBlock::InstallNotWritable:
        return rt(QStringLiteral("This copy cannot update itself: its install folder is read-only "
                                 "for you. Updates come through its installer or package "
                                 "manager."));
    case OlvaSelfUpdateBlock::None:
        break;
    }
    return QString();
}

// Rebuilds the package offer this update came from, for olvaDownload and the package check.
OlvaPackageOffer OlvaUpdate::package() const {
    return {build, size, url, install, sha256, sig};
}

// Allocated once and never deleted, so the counter is never destroyed while the process runs.
ObservableInt& olvaUpdateCount() {
    static ObservableInt* count = new ObservableInt;
    return *count;
}

// Android uses the app's android map and other builds use their desktop map. When the app has
// none, null is passed, and no package offer gives nullopt.
std::optional<OlvaUpdate> olvaOffer(const OlvaApp& app, qint64 runningBuild,
                                    const QStringList& deviceAbis, bool android, bool install) {
    const std::optional<nlohmann::ordered_json>& map = android ? app.android : desktopMap(app);
    const auto package =
        olvaPackageOffer(map ? &*map : nullptr, runningBuild, deviceAbis, android, install);
    if (!package)
        return std::nullopt;
    return OlvaUpdate{app,          package->build,   package->size,
                      package->url, package->install, package->sha256,
                      package->sig};
}

// The registry is made available and then refreshed, with force passed through, before this app's
// entry is looked up. A missing entry or a blocked self-update gives nothing. Otherwise the device
// ABIs are listed and a desktop offer is sought against the running build.
QCoro::Task<std::optional<OlvaUpdate>> olvaSelfUpdate(bool force) {
    auto ensuring = ensureOlvaRegistry();
    co_await std::move(ensuring);
    auto refreshing = refreshOlvaRegistry(force);
    co_await std::move(refreshing);
    const std::optional<OlvaApp> app = olvaAppById(selfId);
    if (!app || olvaSelfUpdateBlock() != OlvaSelfUpdateBlock::None)
        co_return std::nullopt;
    auto listing = olvaDeviceAbis();
    const QStringList abis = co_await std::move(listing);
    co_return olvaOffer(*app, olvaBuild, abis, false);
}

// Yields an empty list, so the count below is 0 or 1.
QCoro::Task<QList<OlvaUpdate>> olvaOtherUpdates() {
    co_return QList<OlvaUpdate>();
}

QCoro::Task<void> olvaCheckForUpdates(std::shared_ptr<UpdatePrompt> prompt) {
    if (checkedForUpdates)
        co_return;
    checkedForUpdates = true;
    // With no prompt present nothing is checked, and the flag set above still stops later calls.
    if (!prompt->present())
        co_return;
    // When _pendingWindows reports true after applying a recorded package, nothing more is
    // checked.
    auto pending = _pendingWindows(prompt, Preferences::instance());
    const bool ending = co_await std::move(pending);
    if (ending)
        co_return;

    auto selfChecking = olvaSelfUpdate(false);
    const std::optional<OlvaUpdate> update = co_await std::move(selfChecking);
    auto othersChecking = olvaOtherUpdates();
    const QList<OlvaUpdate> others = co_await std::move(othersChecking);
    // Counts the self-update plus other updates without install set.
    int count = update ? 1 : 0;
    for (const OlvaUpdate& other : others)
        count += other.install ? 0 : 1;
    olvaUpdateCount().set(count);

    // A system-wide install belongs to its package manager: olvaSelfUpdate offers it nothing.
    if (!update || !prompt->present())
        co_return;
    // Downloaded into the update folder under this app's id. A failed download ends the check
    // without telling the user.
    auto downloading = olvaDownload(update->package(), selfId, olvaUpdateFolder());
    const OlvaDownloadResult result = co_await std::move(downloading);
    if (!result.ok())
        co_return;
    // Recorded before the install hook and the restart offer, so _pendingWindows at a later start
    // can find the package.
    storeReady(Preferences::instance(), *update, result.file);
    _installOnExit(prompt->closingWindow(), result.file, update->build);
    auto offering = offerRestart(prompt, result.file, update->build);
    co_await std::move(offering);
}

QCoro::Task<bool> runOlvaUpdate(std::shared_ptr<UpdatePrompt> prompt, OlvaUpdate update) {
    // Only this app's own update runs here; any other gives false.
    if (!update.isSelf())
        co_return false;
    const OlvaSelfUpdateBlock block = olvaSelfUpdateBlock();
    if (block != OlvaSelfUpdateBlock::None) {
        prompt->tell(olvaSelfUpdateBlockText(block));
        co_return false;
    }
    // Cancelling the progress display cancels this caller's wait, and progress fractions go
    // straight to the prompt.
    OlvaDownloadCancel cancel;
    prompt->showProgress(update.app.emoji + QLatin1Char(' ') + update.app.name,
                         [cancel]() mutable { cancel.cancel(); });
    auto downloading = olvaDownload(
        update.package(), selfId, olvaUpdateFolder(),
        [prompt](double fraction) { prompt->setProgress(fraction); }, {}, cancel);
    const OlvaDownloadResult result = co_await std::move(downloading);
    prompt->endProgress();
    // Success needs a good download and an apply that _applyWindows accepts, with restart
    // requested. A cancelled download ends silently. A good download that fails to apply, or a
    // Local failure, gets the local message; anything else gets the connection message.
    if (result.ok() && _applyWindows(result.file, update.build, true))
        co_return true;
    if (result.failure == OlvaDownloadFailure::Cancelled)
        co_return false;
    const bool local = result.ok() || result.failure == OlvaDownloadFailure::Local;
    prompt->tell(local
                     ? rt(QStringLiteral("The update could not be prepared on this computer. "
                                         "Try again later."))
                     : rt(QStringLiteral("Could not download — check your internet connection.")));
    co_return false;
}

// Any exception while reading the record, checking the package or applying it is swallowed and
// yields false.
QCoro::Task<bool> _pendingWindows(std::shared_ptr<UpdatePrompt> prompt, Preferences& preferences) {
    try {
        const ReadyRecord record = readReady(preferences);
        // Only a record newer than the running build whose file is present is tried. Example:
        // build 491600 while running 491500 goes ahead; a record at or below the running build, or
        // whose file is gone, is removed below.
        if (record.build > olvaBuild && QFileInfo(record.path).isFile()) {
            // Tried once already: left to the background check, which offers it anew.
            if (preferences.integer(triedKey) == record.build)
                co_return false;
            // The package is checked again before it runs: the record and the file could have
            // been changed since the download.
            const OlvaPackageOffer reference{record.build, 0, {}, false, record.sha256, record.sig};
            if (!olvaPackageVerified(record.path, reference)) {
                // A file that fails the check drops the record, so later starts do not try it
                // again.
                preferences.remove(readyKey);
                co_return false;
            }
            // An install that became read-only (now owned by a package manager) cannot take it:
            // saying "Updating" at every start and then nothing would be a false promise.
            if (olvaSelfUpdateBlock() != OlvaSelfUpdateBlock::None)
                co_return false;
            // The message stays visible for 1.5 s before the apply begins.
            prompt->tell(rt(QStringLiteral("Updating to the new version…")));
            auto waiting = QCoro::sleepFor(1500ms);
            co_await std::move(waiting);
            co_return _applyWindows(record.path, record.build, true);
        }
        preferences.remove(readyKey);
    } catch (...) {
    }
    co_return false;
}

} // namespace keywell
