/*
 * Holds the process-wide placements and today's closed ids in one lazily made instance. start()
 * loads the stored copy for the app language and the closed markers dated today, then hands off
 * refresh(), which replaces the items and stores a trimmed copy under the language's key. close()
 * records an id with today's date in UTC+05:30, so the marker only matches on that same day.
 * open() passes a link to the launcher only after olvaPlaceLinkAllowed accepts it.
 */
#include "family/core/places.h"

#include "engine/clock.h"
#include "family/core/place_address.h"
#include "family/core/url_launcher.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"

#include "json/bounded_json.h"
#include <QDateTime>
#include <QUrl>
#include <chrono>

namespace keywell {

namespace {

const QString storedPrefix = QStringLiteral("olva.places.");
const QString closedPrefix = QStringLiteral("olva.places.closed.");
constexpr auto fetchTimeout = std::chrono::seconds(8);
// UTC+05:30, the zone in which the placements' days and countdowns are written.
constexpr qint64 zoneOffsetSeconds = 5 * 3600 + 30 * 60;

// Caps a placement document at 1 MiB and 32 levels of nesting. A document beyond either does not
// parse, and is then handled like a failed fetch or a missing stored copy.
JsonLimits placementLimits() {
    JsonLimits limits;
    limits.maxBytes = 1 << 20;
    limits.maxDepth = 32;
    return limits;
}

std::optional<OlvaPlaces::Item> parse(const QByteArray& text) {
    return parseBoundedJson(std::string_view(text.constData(), size_t(text.size())),
                            placementLimits());
}

// The stored form of a received list: as it came, up to the element that holds its last kept
// item, so an oversized document does not fill the preferences either.
OlvaPlaces::Item kept(const OlvaPlaces::Item& list) {
    // A non-array is stored as it came; objectsOf later reads it as no items.
    if (!list.is_array())
        return list;
    OlvaPlaces::Item stored = OlvaPlaces::Item::array();
    int objects = 0;
    // Only objects are counted, so non-object elements among the first maxItems objects are kept
    // too. The loop stops at the element after the 50th object, so the stored copy read back
    // through objectsOf gives the same 50 items.
    for (const OlvaPlaces::Item& element : list) {
        if (objects >= OlvaPlaces::maxItems)
            break;
        stored.push_back(element);
        if (element.is_object())
            ++objects;
    }
    return stored;
}

} // namespace

OlvaPlaces& OlvaPlaces::instance() {
    static OlvaPlaces places;
    return places;
}

const QList<OlvaPlaces::Item>& OlvaPlaces::items() {
    return instance()._items;
}

const QSet<QString>& OlvaPlaces::closed() {
    return instance()._closed;
}

void OlvaPlaces::_setItems(QList<Item> items) {
    // The usual fetch brings what the stored list already showed: nothing is built again.
    if (items == instance()._items)
        return;
    instance()._items = std::move(items);
    emit instance().itemsChanged();
}

void OlvaPlaces::_setClosed(QSet<QString> closed) {
    instance()._closed = std::move(closed);
    emit instance().closedChanged();
}

bool OlvaPlaces::showable() {
    return instance()._showable;
}

void OlvaPlaces::setShowable(bool showable) {
    if (instance()._showable == showable)
        return;
    instance()._showable = showable;
    emit instance().showableChanged();
}

void OlvaPlaces::setBaseUrl(QString baseUrl) {
    instance()._baseUrl = std::move(baseUrl);
}

// Clears the state without emitting any signal; a base URL set earlier stays.
void OlvaPlaces::resetForTests() {
    instance()._items.clear();
    instance()._closed.clear();
    instance()._started = false;
    instance()._showable = false;
}

QString OlvaPlaces::textForm(const Item& value) {
    if (value.is_null())
        return QString();
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    // Numbers, booleans, arrays and objects become their JSON text: 42 gives "42", true gives
    // "true".
    return QString::fromStdString(value.dump());
}

QString OlvaPlaces::text(const Item& item, const char* key) {
    if (!item.is_object())
        return QString();
    const auto found = item.find(key);
    return found == item.end() ? QString() : textForm(*found).trimmed();
}

QString OlvaPlaces::idOf(const Item& item) {
    return text(item, "id");
}

QList<OlvaPlaces::Item> OlvaPlaces::objectsOf(const Item& value, int limit) {
    QList<Item> objects;
    if (!value.is_array())
        return objects;
    // The limit counts objects only; non-object elements are skipped without using it up.
    for (const Item& element : value) {
        if (objects.size() >= limit)
            break;
        if (element.is_object())
            objects.append(element);
    }
    return objects;
}

QString OlvaPlaces::today() {
    // The clock is shifted by +05:30 before the date is taken: at 20:00 UTC the shifted time is
    // 01:30, so today() already gives the next date.
    const qint64 seconds = Clock::current().nowMillis() / 1000 + zoneOffsetSeconds;
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC).date().toString(Qt::ISODate);
}

QCoro::Task<void> OlvaPlaces::start(FetchLater fetchLater) {
    OlvaPlaces& self = instance();
    // The flag is set before anything is awaited, so a second call returns at once.
    if (self._started)
        co_return;
    self._started = true;
    Preferences& preferences = Preferences::instance();
    const QString code =
        preferences.text(QStringLiteral("app_lang")).value_or(QStringLiteral("en"));
    if (const std::optional<QString> stored = preferences.text(storedPrefix + code)) {
        const std::optional<Item> list = parse(stored->toUtf8());
        if (list)
            _setItems(objectsOf(*list, maxItems));
    }
    const QString day = today();
    QSet<QString> closedToday;
    for (const QString& key : preferences.keys()) {
        // Only markers whose stored value equals today's date count; markers from earlier days
        // stay in the preferences but are ignored.
        if (key.startsWith(closedPrefix) && preferences.text(key) == day)
            closedToday.insert(key.mid(closedPrefix.size()));
    }
    if (!closedToday.isEmpty())
        _setClosed(std::move(closedToday));
    // In the background: the stored list shows meanwhile.
    if (fetchLater)
        fetchLater([code] { refresh(code); });
    else
        refresh(code);
}

QCoro::Task<void> OlvaPlaces::refresh(QString code) {
    const QString base =
        instance()._baseUrl.isEmpty() ? MakerWebService::baseUrl() : instance()._baseUrl;
    const QString url = base + QStringLiteral("/api/v1/apps/placements?app=authenticator&lang=") +
                        QString::fromLatin1(QUrl::toPercentEncoding(code));
    auto getting = MakerWebService::get(url, fetchTimeout);
    const std::optional<WebResponse> response = co_await getting;
    // No response, or any status but 200, leaves both the items and the stored copy as they were.
    if (!response || response->status != 200)
        co_return;
    const std::optional<Item> document = parse(response->body);
    if (!document || !document->is_object())
        co_return;
    const auto ok = document->find("ok");
    if (ok == document->end() || !ok->is_boolean() || !ok->get<bool>())
        co_return;
    const auto found = document->find("items");
    // A reply without "items" gives a null value, which objectsOf turns into no items. It
    // therefore clears the list and stores the text "null".
    const Item list = found != document->end() ? *found : Item();
    _setItems(objectsOf(list, maxItems));
    // The raw list cut by kept is stored, not the extracted objects, so start() reads it back
    // through the same objectsOf step.
    Preferences::instance().setText(storedPrefix + code, QString::fromStdString(kept(list).dump()));
}

QCoro::Task<void> OlvaPlaces::open(QString text) {
    // Strict parsing makes a malformed address invalid, and the link check refuses any invalid
    // URL.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!olvaPlaceLinkAllowed(url))
        co_return;
    auto opening = UrlLauncher::instance().open(url);
    co_await opening;
}

QCoro::Task<void> OlvaPlaces::close(QString id) {
    // A copy is changed and then set whole, so listeners always see a complete new set.
    QSet<QString> next = closed();
    next.insert(id);
    _setClosed(std::move(next));
    // The marker's value is the day; start() compares it with today() to restore the hidden item
    // only that day.
    Preferences::instance().setText(closedPrefix + id, today());
    co_return;
}

} // namespace keywell
