/*
 * Converts a Pairing to and from a JSON object of four text members, reading leniently so a
 * missing, null or non-string member still yields text.
 */
#include "store/pairing.h"

namespace keywell {

QString jsonText(const nlohmann::ordered_json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_null())
        return {};
    return QString::fromStdString(
        value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

nlohmann::ordered_json Pairing::toJson() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["server"] = server.toStdString();
    object["device"] = device.toStdString();
    object["username"] = username.toStdString();
    object["seed"] = seed.toStdString();
    return object;
}

Pairing Pairing::fromJson(const nlohmann::ordered_json& object) {
    const auto field = [&](const char* key) {
        const auto it = object.find(key);
        return it == object.end() ? QString() : jsonText(*it);
    };
    return Pairing{field("server"), field("device"), field("username"), field("seed")};
}

} // namespace keywell
