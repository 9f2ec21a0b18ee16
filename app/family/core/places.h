#pragma once

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <nlohmann/json.hpp>

namespace keywell {

// Server-driven placements: the items in force and the ids closed for today, process-wide, with
// the operations that change them. Both values are replaced whole on every change and announced
// by the instance's signals.
class OlvaPlaces final : public QObject {
    Q_OBJECT
public:
    using Item = nlohmann::json;

    // A document is kept to its first items, and an item to its first entries (buttons, cards):
    // what the service sends beyond them is ignored, so a hostile document cannot make the app
    // build thousands of widgets or fetch thousands of pictures.
    static constexpr int maxItems = 50;
    static constexpr int maxEntries = 12;

    // The holder of the signals.
    static OlvaPlaces& instance();

    static const QList<Item>& items();
    static const QSet<QString>& closed();

    // Whether the app shows a screen where placements may stand: its everyday screens with
    // nothing open over them. Never a PIN entry, the lock screen or a dialog: a pop-up there
    // would stand between the user and their codes, and remote content beside a PIN entry could
    // pose as the app. False until the app says otherwise.
    static bool showable();
    static void setShowable(bool showable);

    // Hands the background fetch to whoever decides when it may begin (empty: at once).
    using FetchLater = std::function<void(std::function<void()>)>;

    // Once per process: the stored list for the app language, today's closed ids, then a fetch
    // in the background, begun through fetchLater when given.
    static QCoro::Task<void> start(FetchLater fetchLater = {});
    // Fetches the items for a language; only a 200 reply with "ok" true changes anything.
    static QCoro::Task<void> refresh(QString code);
    // The current day in UTC+05:30 as "YYYY-MM-DD", whatever the device's time zone.
    static QString today();
    // Opens an allowed address (olvaPlaceLinkAllowed) in the external application; nothing else.
    static QCoro::Task<void> open(QString text);
    // Hides the item for the rest of the day (also at the next start that day).
    static QCoro::Task<void> close(QString id);

    // An item member as text: trimmed, empty when missing or null.
    static QString text(const Item& item, const char* key);
    // The text form of a value, untrimmed (strings as they are, numbers and booleans as JSON).
    static QString textForm(const Item& value);
    // The item's id: the text form of "id", trimmed.
    static QString idOf(const Item& item);
    // The object elements of an array, in order, at most `limit` of them; anything else gives
    // none.
    static QList<Item> objectsOf(const Item& value, int limit = maxEntries);

    // Where the placements endpoint lives: the build's web service unless set (tests).
    static void setBaseUrl(QString baseUrl);
    // Forgets the process-wide state (tests).
    static void resetForTests();

signals:
    void itemsChanged();
    void closedChanged();
    void showableChanged();

private:
    static void _setItems(QList<Item> items);
    static void _setClosed(QSet<QString> closed);

    QList<Item> _items;
    QSet<QString> _closed;
    bool _started = false;
    bool _showable = false;
    QString _baseUrl;
};

} // namespace keywell
