#include "engine/otp_account.h"

#include "engine/base32.h"
#include "engine/new_id.h"

#include "json/whole_number.h"
#include <algorithm>
#include <limits>

namespace keywell {

namespace {

using Json = nlohmann::ordered_json;

std::string utf8(const QString& text) {
    return text.toStdString();
}

const Json* member(const Json& object, const char* key) {
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A string as it stands; any other value as its JSON text (a number in decimal).
QString textForm(const Json& value) {
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString textMember(const Json& object, const char* key, const QString& fallback) {
    const Json* value = member(object, key);
    return value ? textForm(*value) : fallback;
}

// A JSON number with any fraction dropped. Values beyond the target type are clamped rather than
// left to undefined conversion; no record this app writes comes near those bounds.
template <typename Int> Int numberMember(const Json& object, const char* key, Int fallback) {
    const Json* value = member(object, key);
    if (!value)
        return fallback;
    const std::optional<std::int64_t> number = jsonWholeNumber(*value);
    if (!number)
        throw OtpAccountTypeError(std::string("account member \"") + key + "\" is not a number");
    return static_cast<Int>(std::clamp<std::int64_t>(*number, std::numeric_limits<Int>::min(),
                                                     std::numeric_limits<Int>::max()));
}

} // namespace

QString OtpAccount::title() const {
    return issuer.isEmpty() ? label : issuer;
}

QString OtpAccount::fingerprint() const {
    return secret + u'|' + issuer.toLower() + u'|' + label.toLower();
}

nlohmann::ordered_json OtpAccount::toJson() const {
    Json object = Json::object();
    object["id"] = utf8(id);
    object["issuer"] = utf8(issuer);
    object["label"] = utf8(label);
    object["secret"] = utf8(secret);
    object["algorithm"] = utf8(algorithm);
    object["digits"] = digits;
    object["period"] = period;
    object["type"] = utf8(type);
    object["counter"] = counter;
    return object;
}

namespace {

// The usual values of a member every account has, held once by the program instead of once per
// account (a vault of 100,000 accounts would otherwise keep 200,000 copies of "SHA1" and "totp").
QString sharedValue(QString value, std::initializer_list<QString> usual) {
    for (const QString& known : usual) {
        if (value == known)
            return known;
    }
    return value;
}

} // namespace

OtpAccount OtpAccount::fromJson(const nlohmann::ordered_json& object) {
    OtpAccount account;
    // This app always writes "id"; a record without one gets a fresh identifier so that it
    // cannot share one with another such record (rename and delete go by identifier).
    account.id = textMember(object, "id", QString());
    if (account.id.isEmpty() && !member(object, "id"))
        account.id = newId();
    account.issuer = textMember(object, "issuer", QString());
    account.label = textMember(object, "label", QString());
    // A record without a secret keeps an empty one: it stays listed and shows no code.
    account.secret = normalizeSecret(textMember(object, "secret", QString()));
    account.algorithm =
        sharedValue(textMember(object, "algorithm", QStringLiteral("SHA1")).toUpper(),
                    {QStringLiteral("SHA1"), QStringLiteral("SHA256"), QStringLiteral("SHA512")});
    account.digits = numberMember<int>(object, "digits", 6);
    account.period = numberMember<qint64>(object, "period", 30);
    account.type =
        sharedValue(textMember(object, "type", QStringLiteral("totp")).toLower(),
                    {QStringLiteral("totp"), QStringLiteral("hotp"), QStringLiteral("steam")});
    account.counter = numberMember<qint64>(object, "counter", 0);
    return account;
}

} // namespace keywell
