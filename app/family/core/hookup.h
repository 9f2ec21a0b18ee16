#pragma once

#include "family/core/link.h"
#include "family/core/registry.h"

#include <QCoroTask>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

namespace keywell {

// This app's own profile details. Replaceable; this app keeps none of its own and only passes on
// what other family apps wrote, so hookUpOlva sets it to give an empty map.
inline std::function<QMap<QString, QString>()> olvaProfileOf = [] {
    return QMap<QString, QString>();
};

// Joins the app to its family at start-up, after the stores are loaded and before the interface
// starts: sets olvaProfileOf and queues the link the app was started with (one of arguments).
// Later links arrive through handleOlvaLink. Returns at once.
void hookUpOlva(const QStringList& arguments);

// The link the app was started with: the first argument that is an "olvaauthenticator://open/"
// link; the empty link when there is none.
QCoro::Task<OlvaLinkIn> initialOlvaLink(QStringList arguments);

// The link handler: queues a non-empty link for the home shell.
void handleOlvaLink(const OlvaLinkIn& link);

// Opens a family app's web page (webUrl with "do=home&from=authenticator") in the browser through
// the URL launcher; whether the launch succeeded.
QCoro::Task<bool> openOlvaApp(OlvaApp app);

// The ids of the family apps installed on this device: on the desktop every app of the registry
// in force (after ensureOlvaRegistry).
QCoro::Task<QSet<QString>> installedOlvaApps();

// The processor types of the device for phone packages, best first: none on the desktop.
QCoro::Task<QStringList> olvaDeviceAbis();

} // namespace keywell
