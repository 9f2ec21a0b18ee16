#pragma once

#include "family/core/apps.h"
#include "family/core/observable_int.h"
#include "platform/shared_instance.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>

namespace keywell {

class Preferences;

// One task's outcome that several callers wait for (the shared cached read and fetch).
class OlvaSharedOutcome final : public QObject {
    Q_OBJECT
public:
    bool done() const { return _done; }
    bool value() const { return _value; }
    void finish(bool value);
    // The value, once the task has finished.
    QCoro::Task<bool> wait();

signals:
    void finished();

private:
    bool _done = false;
    bool _value = false;
};

// The list of the maker's family of apps: the built-in list until a document is applied, the
// stored copy of the last good fetch at the first ensure(), and the web service's document,
// fetched once per run in the background. Every failure keeps the list in force.
class OlvaRegistry final : public QObject, public SharedInstance<OlvaRegistry> {
    Q_OBJECT
public:
    static constexpr auto fetchLimit = std::chrono::seconds(20);
    inline static const QString storageKey = QStringLiteral("olva.registry");

    // serviceBase: the web service's origin without a trailing slash.
    OlvaRegistry(Preferences& preferences, QString serviceBase,
                 std::chrono::milliseconds timeLimit = fetchLimit);
    // Over the shared preferences store, looked up at each use: a store replaced while a fetch
    // runs is the one the fetch writes to, never a deleted one.
    explicit OlvaRegistry(QString serviceBase, std::chrono::milliseconds timeLimit = fetchLimit);

    // The process-wide registry made on first use: over the shared preferences and the built-in
    // service URL.
    static std::unique_ptr<OlvaRegistry> makeDefault();

    // Completes once the stored copy has been read and applied (or found missing or bad); the
    // first call also starts the background fetch. Concurrent first calls share one read.
    QCoro::Task<void> ensure();
    // Whether the latest fetch got and applied a new document. Without force, one fetch per
    // run: later calls share the running fetch or return its result.
    QCoro::Task<bool> refresh(bool force = false);
    // Replaces the list in force; an empty list is ignored.
    void setApps(QList<OlvaApp> apps);
    // The list in force (the built-in list until one is applied).
    const QList<OlvaApp>& apps() const;
    // Raised by one each time a document is applied, so the apps page redraws when a fetched
    // list arrives.
    ObservableInt& version() { return _version; }

    // GET address of the registry document: base + "/static/olva-apps.json?t=" + minute.
    QString endpoint() const;

    // The steps, named as the rest of the family layer knows them.
    QCoro::Task<void> _loadCached();
    QCoro::Task<bool> _fetch();
    bool _apply(const QByteArray& document);

private:
    Preferences& _store() const;

    Preferences* _preferences = nullptr; // none: the shared store
    QString _serviceBase;
    std::chrono::milliseconds _timeLimit;
    std::optional<QList<OlvaApp>> _current;
    ObservableInt _version;
    bool _loaded = false;
    std::shared_ptr<OlvaSharedOutcome> _cachedLoad;
    std::shared_ptr<OlvaSharedOutcome> _fetching;
    std::optional<bool> _lastFetch;
};

// The process-wide registry's operations.
QCoro::Task<void> ensureOlvaRegistry();
QCoro::Task<bool> refreshOlvaRegistry(bool force = false);
void setOlvaApps(QList<OlvaApp> apps);
// The registry in force.
QList<OlvaApp> olvaApps();
// The first app of the registry in force with that id.
std::optional<OlvaApp> olvaAppById(const QString& id);
ObservableInt& olvaRegistryVersion();

} // namespace keywell
