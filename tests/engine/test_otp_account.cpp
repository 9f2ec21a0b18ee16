/*
 * Tests OtpAccount, a record of id, issuer, label, secret, algorithm, digits, period, type and
 * counter. It covers the displayed title, a fingerprint built from the secret and the lowercased
 * names, and JSON output with nine members in a fixed order. It also covers fromJson's lenient
 * reading: it normalises case and secrets, fills defaults, truncates and clamps numbers, makes a
 * fresh id when none is given, and throws OtpAccountTypeError when a numeric member has a
 * non-numeric JSON type.
 */
#include "engine/otp_account.h"

#include <gtest/gtest.h>

namespace keywell {

namespace {

using Json = nlohmann::ordered_json;

// The counter 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the round trip
// shows counters are read as whole 64-bit integers.
OtpAccount sample() {
    return OtpAccount{QStringLiteral("lx1abc"),
                      QStringLiteral("Acme"),
                      QStringLiteral("ann@x.org"),
                      QStringLiteral("JBFHX9CSUMMI2IFV"),
                      QStringLiteral("SHA256"),
                      8,
                      60,
                      QStringLiteral("hotp"),
                      9'007'199'254'740'993LL};
}

} // namespace

TEST(OtpAccount, TitleIsIssuerElseLabel) {
    OtpAccount account = sample();
    EXPECT_EQ(account.title(), QStringLiteral("Acme"));
    account.issuer.clear();
    EXPECT_EQ(account.title(), QStringLiteral("ann@x.org"));
}

TEST(OtpAccount, FingerprintIgnoresNameCaseAndCodeParameters) {
    OtpAccount a = sample();
    OtpAccount b = a;
    b.id = QStringLiteral("other");
    b.issuer = QStringLiteral("ACME");
    b.label = QStringLiteral("Ann@X.org");
    b.digits = 6;
    b.period = 30;
    b.algorithm = QStringLiteral("SHA1");
    b.type = QStringLiteral("totp");
    b.counter = 0;
    // The fingerprint is the secret, the lowercased issuer and the lowercased label joined by '|';
    // digits, period, algorithm, type, counter and id play no part.
    EXPECT_EQ(a.fingerprint(), QStringLiteral("JBFHX9CSUMMI2IFV|acme|ann@x.org"));
    EXPECT_EQ(a.fingerprint(), b.fingerprint());
    b.secret = QStringLiteral("JBJSF1KNJFDB6CCI");
    EXPECT_NE(a.fingerprint(), b.fingerprint());
}

TEST(OtpAccount, JsonHasNineMembersInOrderAndRoundTrips64BitCounters) {
    const OtpAccount account = sample();
    const Json json = account.toJson();
    // The member order is the insertion order, which nlohmann::ordered_json keeps in dump().
    EXPECT_EQ(json.dump(),
              R"({"id":"lx1abc","issuer":"Acme","label":"ann@x.org","secret":"JBSWY3DPEHPK3PXP",)"
              R"("algorithm":"SHA256","digits":8,"period":60,"type":"hotp",)"
              R"("counter":9007199254740993})");
    EXPECT_EQ(OtpAccount::fromJson(Json::parse(json.dump())), account);
}

TEST(OtpAccount, ReadingIsLenient) {
    const OtpAccount minimal = OtpAccount::fromJson(
        Json::parse(R"({"id":"a","secret":"jbsw y3dp ehpk 3pxp","extra":[1]})"));
    EXPECT_EQ(minimal.issuer, QString());
    EXPECT_EQ(minimal.label, QString());
    EXPECT_EQ(minimal.secret, QStringLiteral("JBFHX9CSUMMI2IFV"));
    EXPECT_EQ(minimal.algorithm, QStringLiteral("SHA1"));
    EXPECT_EQ(minimal.digits, 6);
    EXPECT_EQ(minimal.period, 30);
    EXPECT_EQ(minimal.type, QStringLiteral("totp"));
    EXPECT_EQ(minimal.counter, 0);

    // Numeric id and label become text, a null issuer becomes empty, fractions truncate toward
    // zero (29.9 to 29, -3.7 to -3), the algorithm is uppercased and the type lowercased.
    const OtpAccount loose = OtpAccount::fromJson(Json::parse(
        R"({"id":42,"issuer":null,"label":7.5,"secret":"A","algorithm":"sha512","digits":8.0,)"
        R"("period":29.9,"type":"TOTP","counter":-3.7})"));
    EXPECT_EQ(loose.id, QStringLiteral("42"));
    EXPECT_EQ(loose.issuer, QString());
    EXPECT_EQ(loose.label, QStringLiteral("7.5"));
    EXPECT_EQ(loose.algorithm, QStringLiteral("SHA512"));
    EXPECT_EQ(loose.digits, 8);
    EXPECT_EQ(loose.period, 29);
    EXPECT_EQ(loose.type, QStringLiteral("totp"));
    EXPECT_EQ(loose.counter, -3);

    // Out-of-range numbers are clamped, not converted with undefined results.
    const OtpAccount huge = OtpAccount::fromJson(
        Json::parse(R"({"id":"h","digits":1e300,"period":-1e300,"counter":18446744073709551615})"));
    EXPECT_EQ(huge.digits, std::numeric_limits<int>::max());
    EXPECT_EQ(huge.period, std::numeric_limits<qint64>::min());
    EXPECT_EQ(huge.counter, std::numeric_limits<qint64>::max());
}

TEST(OtpAccount, MissingIdGetsAFreshOneAndMissingSecretStaysEmpty) {
    const Json record = Json::parse(R"({"issuer":"Acme"})");
    const OtpAccount a = OtpAccount::fromJson(record);
    const OtpAccount b = OtpAccount::fromJson(record);
    EXPECT_FALSE(a.id.isEmpty());
    // Reading the same record twice gives two different fresh ids.
    EXPECT_NE(a.id, b.id);
    EXPECT_EQ(a.secret, QString());
}

TEST(OtpAccount, NumericMemberOfWrongTypeIsATypeError) {
    // A string, array, object or boolean in a numeric member throws rather than falling back to
    // the default.
    for (const char* bad :
         {R"({"digits":"6"})", R"({"period":[30]})", R"({"counter":{}})", R"({"counter":true})"})
        EXPECT_THROW(OtpAccount::fromJson(Json::parse(bad)), OtpAccountTypeError) << bad;
}

} // namespace keywell
