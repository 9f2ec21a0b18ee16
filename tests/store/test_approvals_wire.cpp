// The exact bodies and signed texts the approvals client puts on the wire, checked with OpenSSL
// directly rather than through the app's own crypto code.
#include "engine/clock.h"
#include "store/approvals.h"
#include "store/approvals_scripted_service.h"
#include "support/await.h"
#include "support/memory_preferences.h"
#include "support/memory_secure_box.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>
#include <openssl/evp.h>

namespace keywell {
namespace {

using test::await;
using Json = nlohmann::ordered_json;

// Device time in epoch milliseconds. SetUp's ManualClock starts here, and the wire test sets it
// again explicitly before pairing.
constexpr qint64 kStart = 1'750'000'000'000;

// Checks an Ed25519 signature with OpenSSL only. It builds a key from the 32 raw public-key bytes
// and runs a one-shot DigestVerify with a null digest, as Ed25519 requires. A key or context that
// fails to build, or a wrong signature, gives false.
bool opensslVerify(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature) {
    // The unique_ptr deleters free the key and context on every return path, including the early
    // false.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                    reinterpret_cast<const unsigned char*>(publicKey.constData()),
                                    static_cast<size_t>(publicKey.size())),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(),
                                                                    &EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(),
                            reinterpret_cast<const unsigned char*>(signature.constData()),
                            static_cast<size_t>(signature.size()),
                            reinterpret_cast<const unsigned char*>(message.constData()),
                            static_cast<size_t>(message.size())) == 1;
}

// The top-level keys of a raw JSON object body, in the order they were sent.
QStringList keysInOrder(const QByteArray& body) {
    QStringList keys;
    // ordered_json keeps keys in the order they were parsed, so this reflects the order on the
    // wire; plain nlohmann::json would sort them.
    const Json object = Json::parse(body.toStdString());
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Runs a real Approvals against a scripted service and in-memory box and preferences, with the
// manual clock installed as the current clock for each test.
class ApprovalsWireTest : public ::testing::Test {
protected:
    void SetUp() override { Clock::setCurrent(&deviceClock); }
    // The fixture's clock dies with the fixture, so it must not stay installed as current.
    void TearDown() override { Clock::setCurrent(nullptr); }

    // Searches received requests newest first, so an action sent twice, like respond, yields its
    // latest body. Gives an empty array if the action was never sent.
    QByteArray lastBody(const QString& action) const {
        for (auto it = scripted.received.crbegin(); it != scripted.received.crend(); ++it) {
            if (it->first == action)
                return it->second;
        }
        return {};
    }

    ManualClock deviceClock{kStart};
    test::ScriptedAuthnService scripted;
    test::MemorySecureBox box;
    test::MemoryPreferences preferences;
    // Declared after box and preferences, so both are constructed before Approvals is given them.
    Approvals approvals{box, preferences};
};

TEST_F(ApprovalsWireTest, EveryActionSendsItsKeysInOrderAndASignatureOverItsFields) {
    // The service's clock is 5 s ahead, learned from the pairing reply.
    scripted.answers["pair"] = {200, R"({"ok":true,"device":"dev-1","username":"alice"})",
                                "Sun, 15 Jun 2025 15:06:45 GMT"};
    deviceClock.setMillis(1'750'000'000'000); // 15 Jun 2025 15:06:40 UTC
    {
        // The pairing's reply (clock), its save and its first poll each notify once.
        QSignalSpy changed(&approvals, &Approvals::changed);
        // Success is nullopt. The link's t=tok%2B1 must reach the body decoded as tok+1.
        EXPECT_EQ(await(approvals.pair(scripted.url() + "/authn/pair?t=tok%2B1", "Phone")),
                  std::nullopt);
        approvals.stop();
        // Loops until three changed signals have arrived, or until a 5 s wait passes with none.
        while (changed.size() < 3 && changed.wait(5000)) {
        }
    }
    // The reply's Date header is 5 s after the device time at pairing, so the learned offset is 5.
    // Later bodies show it applied as 5000 ms.
    ASSERT_EQ(approvals.clockOffset(), 5);

    const QByteArray pairBody = lastBody("pair");
    EXPECT_EQ(keysInOrder(pairBody), (QStringList{"token", "name", "public_key", "sig"}));
    const Json pair = Json::parse(pairBody.toStdString());
    EXPECT_EQ(pair["token"], "tok+1");
    EXPECT_EQ(pair["name"], "Phone");
    // public_key is base64 of the raw key; 32 bytes is the Ed25519 public-key size.
    const QByteArray publicKey =
        QByteArray::fromBase64(QByteArray::fromStdString(pair["public_key"].get<std::string>()));
    ASSERT_EQ(publicKey.size(), 32);
    const auto signatureOf = [](const Json& body) {
        return QByteArray::fromBase64(QByteArray::fromStdString(body["sig"].get<std::string>()));
    };
    // The pair signature covers "pair|" plus the decoded token. The negative check proves the
    // verifier is not accepting any signature.
    EXPECT_TRUE(opensslVerify(publicKey, "pair|tok+1", signatureOf(pair)));
    EXPECT_FALSE(opensslVerify(publicKey, "pair|tok+2", signatureOf(pair)));

    // "ts" is the device's milliseconds plus the offset, in the body and in the signed text.
    deviceClock.setMillis(1'750'000'123'456);
    // 1'750'000'123'456 device ms plus the 5000 ms offset gives 1'750'000'128'456.
    const qint64 ts = 1'750'000'128'456;
    // One pending request is scripted so requests().first() below has something to respond to.
    scripted.answers["pending"] = {
        200, R"({"requests":[{"challenge":"ch-9","choices":[11,22,33],"seconds_left":60}]})"};
    await(approvals.refresh());
    const Json pending = Json::parse(lastBody("pending").toStdString());
    EXPECT_EQ(keysInOrder(lastBody("pending")), (QStringList{"device", "ts", "sig"}));
    EXPECT_TRUE(pending["ts"].is_number_integer());
    EXPECT_EQ(pending["ts"].get<qint64>(), ts);
    // The signed text is action|device|ts, with ts as plain decimal digits.
    EXPECT_TRUE(opensslVerify(publicKey, "pending|dev-1|1750000128456", signatureOf(pending)));

    const SignInRequest request = approvals.requests().first();
    scripted.answers["respond"] = {200, R"({"status":"denied"})"};
    // A decline with no pick sends decision "deny" and an empty pick. The signed text keeps the
    // empty field, hence the "||".
    EXPECT_EQ(await(approvals.respond(request, false, std::nullopt)),
              QStringLiteral("Declined — that sign-in was blocked."));
    const Json deny = Json::parse(lastBody("respond").toStdString());
    EXPECT_EQ(keysInOrder(lastBody("respond")),
              (QStringList{"device", "ts", "sig", "challenge", "decision", "pick"}));
    EXPECT_EQ(deny["decision"], "deny");
    EXPECT_EQ(deny["pick"], "");
    EXPECT_TRUE(
        opensslVerify(publicKey, "respond|dev-1|ch-9|deny||1750000128456", signatureOf(deny)));

    scripted.answers["respond"] = {200, R"({"status":"approved"})"};
    EXPECT_EQ(await(approvals.respond(request, true, 22)),
              QStringLiteral("Approved — the sign-in can continue."));
    const Json approve = Json::parse(lastBody("respond").toStdString());
    // The pick number 22 travels as the string "22", in the body and in the signed text.
    EXPECT_EQ(approve["pick"], "22");
    EXPECT_TRUE(opensslVerify(publicKey, "respond|dev-1|ch-9|approve|22|1750000128456",
                              signatureOf(approve)));

    // The stored seed is the private half of the registered key.
    const Json stored = Json::parse(box.values.value("pairings.v1").toStdString());
    // The box stores a JSON array under pairings.v1. The first pairing's seed, loaded as a raw
    // Ed25519 private key, must derive the public key sent when pairing.
    const QByteArray seed =
        QByteArray::fromBase64(QByteArray::fromStdString(stored[0]["seed"].get<std::string>()));
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> privateKey(
        EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
                                     reinterpret_cast<const unsigned char*>(seed.constData()),
                                     static_cast<size_t>(seed.size())),
        &EVP_PKEY_free);
    ASSERT_TRUE(privateKey);
    QByteArray derived(32, '\0');
    // size is in/out: the buffer's capacity going in, the bytes written coming out.
    size_t size = 32;
    EVP_PKEY_get_raw_public_key(privateKey.get(), reinterpret_cast<unsigned char*>(derived.data()),
                                &size);
    EXPECT_EQ(derived, publicKey);

    // The clock has not moved since the pending call, so unpair signs the same ts.
    await(approvals.forget(approvals.pairings().first()));
    const Json unpair = Json::parse(lastBody("unpair").toStdString());
    EXPECT_EQ(keysInOrder(lastBody("unpair")), (QStringList{"device", "ts", "sig"}));
    EXPECT_TRUE(opensslVerify(publicKey, "unpair|dev-1|1750000128456", signatureOf(unpair)));
}

} // namespace
} // namespace keywell
