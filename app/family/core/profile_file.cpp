/*
 * Converts between the shared profile's JSON text and a map of strings. Reading accepts only a
 * strict UTF-8 JSON object within bounded limits and keeps every member. Writing emits only the
 * known keys, in fixed order, followed by two stamp members.
 */
#include "family/core/profile_file.h"

#include "engine/utf8.h"

#include "json/bounded_json.h"

namespace keywell {

namespace {

// A profile is one flat object; nesting beyond a few levels is not one.
const JsonLimits profileLimits = {
    .maxDepth = 8, .maxBytes = std::size_t(olvaProfileMaxBytes), .maxValues = 10000};

} // namespace

const QStringList& olvaProfileKeys() {
    static const QStringList keys = {"name",   "dob",    "mobile",  "business", "vehicle",
                                     "plot_l", "plot_b", "bearing", "facing"};
    return keys;
}

QMap<QString, QString> readOlvaProfile(const QByteArray& text) {
    // Empty or invalid UTF-8 text returns empty before any parsing.
    if (text.isEmpty() || !decodeUtf8Strict(text))
        return {};
    const std::optional<nlohmann::ordered_json> document =
        parseBoundedOrderedJson(std::string_view(text.constData(), text.size()), profileLimits);
    if (!document || !document->is_object())
        return {};
    QMap<QString, QString> entries;
    // Non-string values take their JSON text: 5 gives "5", true gives "true", null gives "null".
    for (const auto& [key, value] : document->items()) {
        entries.insert(QString::fromStdString(key),
                       value.is_string() ? QString::fromStdString(value.get<std::string>())
                                         : QString::fromStdString(value.dump()));
    }
    return entries;
}

QByteArray writeOlvaProfile(const QMap<QString, QString>& details, qint64 nowMillis) {
    nlohmann::ordered_json document = nlohmann::ordered_json::object();
    for (const QString& key : olvaProfileKeys()) {
        // A missing key reads as an empty string and is dropped; "  Ana " is written as "Ana".
        const QString value = details.value(key).trimmed();
        if (!value.isEmpty())
            document[key.toStdString()] = value.toStdString();
    }
    // The time is written as a string, so 1700000000000 becomes "1700000000000", not a JSON
    // number.
    document["_at"] = std::to_string(nowMillis);
    document["_by"] = "authenticator";
    return QByteArray::fromStdString(document.dump());
}

} // namespace keywell
