#pragma once

#include "family/core/apps.h"
#include "family/core/observable_int.h"
#include "family/core/package_offer.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <memory>
#include <optional>

namespace keywell {

class Preferences;
class UpdatePrompt;

// One update offer of a family app; built by olvaOffer, never stored.
struct OlvaUpdate {
    OlvaApp app;
    qint64 build = 0;
    qint64 size = 0; // as the registry states it; 0 when not stated
    QString url;
    bool install = false; // an install offer rather than an update; never for the desktop
    QString sha256;       // the desktop package's integrity reference (see olvaPackageOffer)
    QString sig;

    bool isSelf() const { return app.id == QLatin1String("authenticator"); }
    // The package part of the offer, as the download and the check take it.
    OlvaPackageOffer package() const;
};

// The number of waiting updates shown on the apps button.
ObservableInt& olvaUpdateCount();

// Why this copy never takes an update from the app: a build that trusts no release key, or an
// install the user cannot change (a system package). Such a copy is offered nothing and counts
// no update; its installer or package manager brings new versions.
enum class OlvaSelfUpdateBlock { None, NoReleaseKey, InstallNotWritable };
OlvaSelfUpdateBlock olvaSelfUpdateBlock();
// What the apps page and the "Update" button say for it, in the app language; empty for None.
QString olvaSelfUpdateBlockText(OlvaSelfUpdateBlock block);

// The offer of app for a device running runningBuild: its "android" map on Android, else this
// desktop's map ("windows" on Windows, "linux" elsewhere), by the rules of olvaPackageOffer.
std::optional<OlvaUpdate> olvaOffer(const OlvaApp& app, qint64 runningBuild,
                                    const QStringList& deviceAbis, bool android,
                                    bool install = false);

// This app's offer from the registry (loaded, and refreshed once per run unless force); none
// while olvaSelfUpdateBlock says the copy takes no update.
QCoro::Task<std::optional<OlvaUpdate>> olvaSelfUpdate(bool force = false);
// The sibling apps' offers: none on the desktop.
QCoro::Task<QList<OlvaUpdate>> olvaOtherUpdates();

// The once-per-run background check: a pending update is applied, else the count is set and a
// newer package downloaded, remembered under "olva.update.ready" and applied on close, with
// the offer to restart now.
QCoro::Task<void> olvaCheckForUpdates(std::shared_ptr<UpdatePrompt> prompt);

// The apps page's update: downloads with a progress dialog (joining the background download of
// the same package when it runs; its Cancel, or Escape, stops waiting) and applies with a
// restart; true when the app is being updated. Otherwise the message bar says why, unless the
// user cancelled.
QCoro::Task<bool> runOlvaUpdate(std::shared_ptr<UpdatePrompt> prompt, OlvaUpdate update);

// At start: applies (with a restart) a downloaded package of a newer build that was not tried
// yet; removes a record that is no longer newer or whose file is gone. True when the app is
// about to end for the update.
QCoro::Task<bool> _pendingWindows(std::shared_ptr<UpdatePrompt> prompt, Preferences& preferences);

} // namespace keywell
