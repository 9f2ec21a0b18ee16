/*
 * Turns the registry document into OlvaApp values, checking in order: strict UTF-8, bounded JSON,
 * an object whose "apps" is an array, and each entry an object whose optional sub-members are
 * objects. Any failure refuses the whole document, with a text naming the first problem, so a
 * partly bad list never replaces the one in force. An accepted list needs two or more apps and
 * gets the built-in authenticator entry appended when it is absent. olvaAppSummary flattens an app
 * back into text members.
 */
#include "family/core/registry_document.h"

#include "engine/utf8.h"

#include "json/bounded_json.h"
#include <algorithm>

namespace keywell {

namespace {

// Far above any real registry document.
const JsonLimits registryLimits = {
    .maxDepth = 16, .maxBytes = olvaRegistryMaxBytes, .maxValues = 100000};

// Strings stay as they are; anything else becomes its JSON text, so 7 gives "7".
QString textForm(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

// The text form of a member, with a fallback when it is missing or null.
QString memberText(const nlohmann::ordered_json& object, const char* key,
                   const QString& whenAbsent) {
    const auto member = object.find(key);
    // A null member is treated as missing and gives the fallback.
    if (member == object.end() || member->is_null())
        return whenAbsent;
    return textForm(*member);
}

// One app object; none (with the reason) when a member has a type the app cannot take.
std::optional<OlvaApp> appFromJson(const nlohmann::ordered_json& object, QString& refusal) {
    OlvaApp app;
    const auto idMember = object.find("id");
    // A missing id gives "null", and a null id also gives "null" through its JSON text.
    app.id = idMember == object.end() ? QStringLiteral("null") : textForm(*idMember);
    app.name = memberText(object, "name", QStringLiteral("null"));
    app.emoji = memberText(object, "emoji", {});
    app.scheme = memberText(object, "scheme", QStringLiteral("null"));
    app.package = memberText(object, "package", QStringLiteral("null"));
    // Without a "web" member, the app's id stands in for it.
    app.web = memberText(object, "web", app.id);
    app.about = memberText(object, "about", {});
    app.section = _sectionOf(app.id, memberText(object, "section", {}));
    if (const auto about = object.find("about_t"); about != object.end() && !about->is_null()) {
        // An "about_t" that is present but not an object refuses the whole app, and so the whole
        // document.
        if (!about->is_object()) {
            refusal = QStringLiteral("\"about_t\" is not an object");
            return std::nullopt;
        }
        for (const auto& [code, text] : about->items())
            app.about_t.insert(QString::fromStdString(code), textForm(text));
    }
    for (const char* key : {"android", "windows", "linux"}) {
        const auto offer = object.find(key);
        if (offer == object.end() || offer->is_null())
            continue;
        if (!offer->is_object()) {
            refusal = QStringLiteral("\"%1\" is not an object").arg(QLatin1String(key));
            return std::nullopt;
        }
        const QLatin1String name(key);
        (name == QLatin1String("android")   ? app.android
         : name == QLatin1String("windows") ? app.windows
                                            : app.linuxOffer) = *offer;
    }
    return app;
}

} // namespace

OlvaRegistryReading readOlvaRegistry(const QByteArray& document) {
    if (!decodeUtf8Strict(document))
        return {std::nullopt, QStringLiteral("not UTF-8 text")};
    const std::optional<nlohmann::ordered_json> parsed = parseBoundedOrderedJson(
        std::string_view(document.constData(), document.size()), registryLimits);
    if (!parsed)
        return {std::nullopt, QStringLiteral("not JSON, or beyond the size limits")};
    if (!parsed->is_object())
        return {std::nullopt, QStringLiteral("the document is not a JSON object")};
    const auto list = parsed->find("apps");
    if (list == parsed->end() || !list->is_array())
        return {std::nullopt, QStringLiteral("\"apps\" is missing or not an array")};

    QList<OlvaApp> apps;
    for (std::size_t index = 0; index < list->size(); ++index) {
        const auto& entry = (*list)[index];
        // Entries are named from 1, so the first is "app 1".
        const QString where = QStringLiteral("app %1").arg(index + 1);
        if (!entry.is_object())
            return {std::nullopt, where + QStringLiteral(" is not an object")};
        QString refusal;
        std::optional<OlvaApp> app = appFromJson(entry, refusal);
        if (!app)
            return {std::nullopt, where + QStringLiteral(": ") + refusal};
        apps.append(std::move(*app));
    }
    // The count is checked before the authenticator is appended, so a document listing a single
    // app is refused.
    if (apps.size() < 2) {
        return {std::nullopt,
                QStringLiteral("%1 app(s); a registry needs at least two").arg(apps.size())};
    }
    const bool listsThisApp = std::any_of(apps.cbegin(), apps.cend(), [](const OlvaApp& app) {
        return app.id == QLatin1String("authenticator");
    });
    if (!listsThisApp)
        apps.append(*builtinOlvaApp(QStringLiteral("authenticator")));
    return {std::move(apps), {}};
}

nlohmann::ordered_json olvaAppSummary(const OlvaApp& app) {
    // Includes webUrl, the address the app computes, beside the raw members.
    return {
        {"id", app.id.toStdString()},           {"name", app.name.toStdString()},
        {"emoji", app.emoji.toStdString()},     {"scheme", app.scheme.toStdString()},
        {"package", app.package.toStdString()}, {"web", app.web.toStdString()},
        {"about", app.about.toStdString()},     {"section", app.section.toStdString()},
        {"webUrl", app.webUrl().toStdString()},
    };
}

} // namespace keywell
