/*
 * Keeps the family-apps list, sharing one stored-copy read and one network fetch among concurrent
 * callers through OlvaSharedOutcome objects. ensure() reads the stored document once, then starts
 * refresh() and the content sync without awaiting them. refresh() runs _fetch(), which applies a
 * good document and stores it, and _apply raises the version so watchers redraw. QPointer checks
 * after each await stop work on a registry deleted meanwhile.
 */
#include "family/core/registry.h"

#include "family/core/content_sync.h"
#include "family/core/registry_document.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"

#include <QCoroSignal>
#include <QPointer>

namespace keywell {

void OlvaSharedOutcome::finish(bool value) {
    // The value is set before the signal, so every waiter resumed by it reads the final value.
    _done = true;
    _value = value;
    emit finished();
}

QCoro::Task<bool> OlvaSharedOutcome::wait() {
    // A finished outcome returns at once; otherwise the caller suspends until the finished signal.
    if (!_done) {
        auto finishing = qCoro(this, &OlvaSharedOutcome::finished);
        co_await finishing;
    }
    co_return _value;
}

OlvaRegistry::OlvaRegistry(Preferences& preferences, QString serviceBase,
                           std::chrono::milliseconds timeLimit)
    : _preferences(&preferences), _serviceBase(std::move(serviceBase)), _timeLimit(timeLimit) {}

OlvaRegistry::OlvaRegistry(QString serviceBase, std::chrono::milliseconds timeLimit)
    : _serviceBase(std::move(serviceBase)), _timeLimit(timeLimit) {}

Preferences& OlvaRegistry::_store() const {
    // The shared store is looked up on every call rather than kept.
    return _preferences != nullptr ? *_preferences : Preferences::instance();
}

std::unique_ptr<OlvaRegistry> OlvaRegistry::makeDefault() {
    return std::make_unique<OlvaRegistry>(MakerWebService::baseUrl());
}

QCoro::Task<void> OlvaRegistry::ensure() {
    if (_loaded)
        co_return;
    if (!_cachedLoad) {
        auto outcome = std::make_shared<OlvaSharedOutcome>();
        // The member is set before the first await, so a concurrent caller waits on this outcome
        // instead of reading again.
        _cachedLoad = outcome;
        auto loading = _loadCached();
        co_await loading;
        // Always true; ensure() only needs to know that the read has finished.
        outcome->finish(true);
        co_return;
    }
    // Keeps the shared outcome alive while waiting, whatever happens to the member.
    const std::shared_ptr<OlvaSharedOutcome> outcome = _cachedLoad;
    auto waiting = outcome->wait();
    co_await waiting;
}

QCoro::Task<void> OlvaRegistry::_loadCached() {
    std::optional<QString> stored;
    try {
        stored = _store().text(storageKey);
    } catch (const std::exception&) {
        // An unreadable store counts as no stored copy.
    }
    // A bad stored document is refused by _apply, and the list in force stays.
    if (stored)
        _apply(stored->toUtf8());
    _loaded = true;
    // The once-per-run fetch and content sync run in the background.
    auto fetching = refresh(false);
    Q_UNUSED(fetching);
    auto syncing = refreshOlvaContent();
    Q_UNUSED(syncing);
    co_return;
}

QCoro::Task<bool> OlvaRegistry::refresh(bool force) {
    // After one fetch, each later call without force returns its result, even false, with no
    // network request.
    if (!force && _lastFetch)
        co_return *_lastFetch;
    if (!force && _fetching) {
        const std::shared_ptr<OlvaSharedOutcome> outcome = _fetching;
        auto waiting = outcome->wait();
        const bool result = co_await waiting;
        co_return result;
    }
    auto outcome = std::make_shared<OlvaSharedOutcome>();
    _fetching = outcome;
    const QPointer<OlvaRegistry> self(this);
    auto fetching = _fetch();
    const bool result = co_await fetching;
    // The registry was deleted during the fetch: waiters get false and no member is touched.
    if (!self) {
        outcome->finish(false);
        co_return false;
    }
    // With force, fetches may overlap: the later finisher's result stands.
    _lastFetch = result;
    outcome->finish(result);
    co_return result;
}

QString OlvaRegistry::endpoint() const {
    return _serviceBase + QStringLiteral("/static/olva-apps.json?t=") +
           QString::number(MakerWebService::cacheMinute());
}

QCoro::Task<bool> OlvaRegistry::_fetch() {
    const QPointer<OlvaRegistry> self(this);
    auto getting = MakerWebService::get(endpoint(), _timeLimit);
    const std::optional<WebResponse> response = co_await getting;
    if (!self || !response || response->status != 200)
        co_return false;
    // The body is stored only after _apply accepts it, so a stored copy is always one that
    // readOlvaRegistry took.
    if (!_apply(response->body))
        co_return false;
    try {
        _store().setText(storageKey, QString::fromUtf8(response->body));
    } catch (const std::exception&) {
        // A store failure reports false, although the new list is already in force.
        co_return false;
    }
    co_return true;
}

bool OlvaRegistry::_apply(const QByteArray& document) {
    OlvaRegistryReading reading = readOlvaRegistry(document);
    if (!reading.apps)
        return false;
    setApps(std::move(*reading.apps));
    // readOlvaRegistry gives at least two apps, so setApps never ignores the list here.
    _version.set(_version.value() + 1);
    return true;
}

void OlvaRegistry::setApps(QList<OlvaApp> apps) {
    if (apps.isEmpty())
        return;
    _current = std::move(apps);
}

const QList<OlvaApp>& OlvaRegistry::apps() const {
    return _current ? *_current : builtinOlvaApps();
}

QCoro::Task<void> ensureOlvaRegistry() {
    return OlvaRegistry::instance().ensure();
}

QCoro::Task<bool> refreshOlvaRegistry(bool force) {
    return OlvaRegistry::instance().refresh(force);
}

void setOlvaApps(QList<OlvaApp> apps) {
    OlvaRegistry::instance().setApps(std::move(apps));
}

QList<OlvaApp> olvaApps() {
    return OlvaRegistry::instance().apps();
}

std::optional<OlvaApp> olvaAppById(const QString& id) {
    // The first match wins when ids repeat.
    for (const OlvaApp& app : OlvaRegistry::instance().apps()) {
        if (app.id == id)
            return app;
    }
    return std::nullopt;
}

ObservableInt& olvaRegistryVersion() {
    return OlvaRegistry::instance().version();
}

} // namespace keywell
