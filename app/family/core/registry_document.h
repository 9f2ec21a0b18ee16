#pragma once

#include "family/core/apps.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace keywell {

// The longest registry document the app reads; a real one is a few kilobytes.
inline constexpr std::size_t olvaRegistryMaxBytes = 1 << 20;

// What a registry document gives: the list to apply, or why it would be refused.
struct OlvaRegistryReading {
    std::optional<QList<OlvaApp>> apps;
    QString refusal; // set when apps is none
};

// Reads a registry document (UTF-8 JSON: {"apps": [...]}) into the list the app would put in
// force: every app object read by its rules, at least two apps, and this app's built-in entry
// appended when the document lacks an "authenticator". Never throws.
OlvaRegistryReading readOlvaRegistry(const QByteArray& document);

// One app as a JSON object: "id", "name", "emoji", "scheme", "package", "web", "about",
// "section", "webUrl", in that order.
nlohmann::ordered_json olvaAppSummary(const OlvaApp& app);

} // namespace keywell
