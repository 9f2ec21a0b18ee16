#pragma once

#include <QString>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace keywell {

// A numeric member ("digits", "period", "counter") of a stored account that is not a number.
// Callers treat it as a failure of the whole document.
class OtpAccountTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One one-time-password account: a shared secret with the parameters that derive codes from it.
struct OtpAccount {
    QString id;
    QString issuer;
    QString label;
    QString secret; // normalised Base32: upper case, no white space, "=" or "-"
    QString algorithm = QStringLiteral("SHA1");
    int digits = 6;
    qint64 period = 30;
    QString type = QStringLiteral("totp");
    qint64 counter = 0;

    // issuer when not empty, else label.
    QString title() const;
    // secret "|" issuer lower-cased "|" label lower-cased: equal means the same account.
    QString fingerprint() const;

    // The nine-member stored form, members from "id" to "counter" in order.
    nlohmann::ordered_json toJson() const;
    // Lenient reading of a stored object: every member is optional, text members take the text
    // form of any value, numbers drop their fraction. A record without "id" gets a fresh one from
    // newId; one without "secret" gets an empty secret (it shows no code). Throws
    // OtpAccountTypeError for a numeric member of the wrong JSON type.
    static OtpAccount fromJson(const nlohmann::ordered_json& object);

    bool operator==(const OtpAccount&) const = default;
};

} // namespace keywell
