#include "service/authn_state.h"

#include "platform/durable_file.h"

#include "json/bounded_json.h"
#include <QFile>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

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

Json AuthnState::toJson() const {
    Json document = Json::object();
    Json tokenList = Json::object();
    for (auto it = tokens.begin(); it != tokens.end(); ++it)
        tokenList[utf8(it.key())] = {{"username", utf8(it->username)},
                                     {"expires_at", it->expiresAtMillis}};
    Json deviceList = Json::object();
    for (auto it = devices.begin(); it != devices.end(); ++it)
        deviceList[utf8(it.key())] = {{"username", utf8(it->username)},
                                      {"name", utf8(it->name)},
                                      {"public_key", utf8(it->publicKey)},
                                      {"paired_at", it->pairedAtMillis}};
    Json challengeList = Json::object();
    for (auto it = challenges.begin(); it != challenges.end(); ++it) {
        Json choices = Json::array();
        for (int choice : it->choices)
            choices.push_back(choice);
        challengeList[utf8(it.key())] = {{"username", utf8(it->username)},
                                         {"agent", utf8(it->agent)},
                                         {"ip", utf8(it->ip)},
                                         {"choices", choices},
                                         {"number", it->number},
                                         {"expires_at", it->expiresAtMillis},
                                         {"status", utf8(it->status)}};
    }
    document["tokens"] = tokenList;
    document["devices"] = deviceList;
    document["challenges"] = challengeList;
    return document;
}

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
    if (!file.exists())
        return AuthnState{};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    // The service's own file, bounded anyway so that a damaged one is refused, not obeyed.
    static constexpr qint64 maxBytes = 256 * 1024 * 1024;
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

bool writeStateFile(const QString& path, const AuthnState& state) {
    const std::string text = state.toJson().dump(1);
    return bool(replaceFileDurably(path, QByteArray(text.data(), qsizetype(text.size()))));
}

} // namespace keywell::service
