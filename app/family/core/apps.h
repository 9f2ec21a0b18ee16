#pragma once

#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>

namespace keywell {

// One app of the maker's family, as the registry lists it. "authenticator" is this app.
struct OlvaApp {
    QString id;
    QString name;
    QString emoji;                  // one emoji used as the icon; may be empty
    QString scheme;                 // link scheme without "://"
    QString package;                // package id on the phone platform
    QString web;                    // folder on the web service
    QString about;                  // one-line English description; may be empty
    QString section;                // id of one of olvaSections()
    QMap<QString, QString> about_t; // language code -> translated description
    // Update offers, kept as the registry gave them (objects; read by the self-update only).
    std::optional<nlohmann::ordered_json> android;
    std::optional<nlohmann::ordered_json> windows;
    // The desktop offer of a Linux install ("linux"; same keys as "windows").
    std::optional<nlohmann::ordered_json> linuxOffer;

    // The web service's base URL + "/static/" + web + "/".
    QString webUrl() const;

    bool operator==(const OlvaApp&) const = default;
};

// One group of the apps page. heading and subtitle are English texts shown through rt.
struct OlvaSection {
    QString id;
    QString emoji;
    QString heading;
    QString subtitle;

    bool operator==(const OlvaSection&) const = default;
};

// The five sections, in the order the apps page shows them.
const QList<OlvaSection>& olvaSections();

// The 21 entries compiled into the program: 20 sibling apps and "authenticator".
const QList<OlvaApp>& builtinOlvaApps();

// The built-in entry with that id, if any.
const OlvaApp* builtinOlvaApp(const QString& id);

// The section an app of a registry document belongs to: the named one when it exists, else the
// built-in entry's section for that id, else "general".
QString _sectionOf(const QString& id, const QString& section);

// Groups apps by section: one pair per section that holds at least one of them, in section
// order, each with its apps in list order.
QList<QPair<OlvaSection, QList<OlvaApp>>> olvaBySection(const QList<OlvaApp>& apps);

} // namespace keywell
