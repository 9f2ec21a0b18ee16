/*
 * Reads the JSON state of earlier versions into an AuthnState, so it can be taken over into the
 * database. readStateFile reads the file within size, depth and value-count bounds. It passes the
 * parsed document to fromJson, which rebuilds the three maps and gives none for any missing or
 * mistyped field.
 */
#include "service/authn_state.h"

#include "json/bounded_json.h"
#include <QFile>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

// textOf and integerOf throw on a missing or mistyped field; fromJson catches that and answers
// none for the whole document.
QString textOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw std::invalid_argument(key);
    return QString::fromStdString(it->get<std::string>());
}

qint64 integerOf(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_number_integer())
        throw std::invalid_argument(key);
    return it->get<qint64>();
}

} // namespace

// All three sections must be present: at() throws for a missing one, which also gives none. A
// non-integer entry in "choices" returns none directly.
std::optional<AuthnState> AuthnState::fromJson(const Json& document) {
    if (!document.is_object())
        return std::nullopt;
    AuthnState state;
    try {
        for (const auto& [key, value] : document.at("tokens").items())
            state.tokens.insert(QString::fromStdString(key),
                                {textOf(value, "username"), integerOf(value, "expires_at")});
        for (const auto& [key, value] : document.at("devices").items())
            state.devices.insert(QString::fromStdString(key),
                                 {textOf(value, "username"), textOf(value, "name"),
                                  textOf(value, "public_key"), integerOf(value, "paired_at")});
        for (const auto& [key, value] : document.at("challenges").items()) {
            Challenge challenge{textOf(value, "username"),
                                textOf(value, "agent"),
                                textOf(value, "ip"),
                                {},
                                static_cast<int>(integerOf(value, "number")),
                                integerOf(value, "expires_at"),
                                textOf(value, "status")};
            for (const auto& choice : value.at("choices")) {
                if (!choice.is_number_integer())
                    return std::nullopt;
                challenge.choices.append(choice.get<int>());
            }
            state.challenges.insert(QString::fromStdString(key), challenge);
        }
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return state;
}

std::optional<AuthnState> readStateFile(const QString& path, QString* error) {
    QFile file(path);
    // An absent file reads as an empty state, not as an error.
    if (!file.exists())
        return AuthnState{};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // The service's own file, bounded anyway so that a damaged one is refused, not obeyed.
    static constexpr qint64 maxBytes = 256 * 1024 * 1024;
    // Reads one byte past the bound, so a file larger than maxBytes hands the parser maxBytes + 1
    // bytes, over its limit, rather than a prefix that fits.
    const QByteArray bytes = file.read(maxBytes + 1);
    const auto document = parseBoundedOrderedJson(
        std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
        {.maxDepth = 16, .maxBytes = maxBytes, .maxValues = 16'000'000});
    std::optional<AuthnState> state =
        document ? AuthnState::fromJson(*document) : std::optional<AuthnState>();
    if (!state)
        *error = QStringLiteral("%1 is not a maker-service state file").arg(path);
    return state;
}

} // namespace keywell::service
