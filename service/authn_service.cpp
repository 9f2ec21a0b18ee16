/*
 * Implements the device and demo-site actions over an AuthnStore. Each public action runs inside
 * guarded, which answers 503 when no store is open or when the store throws StoreFailure. Device
 * actions other than pair first pass _verify, which parses the body, finds the device and checks
 * an Ed25519 signature and the timestamp window. Every action that changes the store calls _prune
 * just before its change, so deleting expired rows joins the same open transaction. All time
 * checks go through nowMillis, which uses the configured clock when one is set.
 */
#include "service/authn_service.h"

#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "crypto/random.h"
#include "engine/clock.h"
#include "service/request_json.h"

#include <QStringList>
#include <algorithm>
#include <cstdlib>

namespace keywell::service {

namespace {

using Json = nlohmann::ordered_json;

// Answered and expired sign-ins are kept this long so the demo page can still read the outcome.
constexpr qint64 kKeepEndedMillis = 60 * 60'000;
// What ran out is deleted at most this often, with a change that is being made anyway.
constexpr qint64 kPruneEveryMillis = 60'000;

// An error reply carrying only an "error" field; unlike pair's replies and unstored(), it has no
// "ok".
ApiReply error(int status, const char* message) {
    return {status, Json{{"error", message}}};
}

// None when the key is absent or holds anything but a string; a number 5 under "device" gives
// none, not "5".
std::optional<QString> stringField(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

// Unguessable ids and tokens: 128 bits from the secure source, URL-safe text.
QString randomId(int bytes = 16) {
    // Base64url without padding: the default 16 bytes give 22 characters, and the 24 bytes of a
    // pairing token give 32.
    return QString::fromLatin1(crypto::randomBytes(bytes).toBase64(QByteArray::Base64UrlEncoding |
                                                                   QByteArray::OmitTrailingEquals));
}

// Folds four random bytes big-endian into a 32-bit value and takes it modulo bound, so bound must
// be positive; for bound 90, a value of 1000 gives 10.
int randomBelow(int bound) {
    const QByteArray bytes = crypto::randomBytes(4);
    quint32 value = 0;
    for (char byte : bytes)
        value = (value << 8) | static_cast<quint8>(byte);
    return static_cast<int>(value % static_cast<quint32>(bound));
}

// False when either Base64 text does not decode; otherwise the signature must verify over the
// UTF-8 bytes of text.
bool verify(const QString& publicKey, const QString& text, const QString& signature) {
    const auto key = crypto::base64Decode(publicKey);
    const auto sig = crypto::base64Decode(signature);
    return key && sig && crypto::ed25519Verify(*key, text.toUtf8(), *sig);
}

// A store failure anywhere in an action is the action's 503; the store has rolled back what
// was not yet stored.
template <typename Action> ApiReply guarded(AuthnStore* store, Action action) {
    // With no store open the action never runs, so nothing is read or changed.
    if (!store)
        return AuthnService::unstored();
    try {
        return action(*store);
    } catch (const StoreFailure&) {
        // _change has already rolled back the open transaction before the failure reaches here.
        return AuthnService::unstored();
    }
}

} // namespace

// What _verify fills in on success: the parsed body, kept so that the extra fields can be read
// again, the device id, its record's username and the signed timestamp.
struct AuthnService::DeviceRequest {
    Json body;
    QString device;
    QString username; // of the device
    qint64 ts = 0;
};

// Length counts UTF-16 units, so 64 characters outside the Basic Multilingual Plane make 128 and
// are refused; any control character, such as a newline, refuses the name.
bool isValidUsername(const QString& username) {
    if (username.isEmpty() || username.size() > 64)
        return false;
    return std::none_of(username.begin(), username.end(),
                        [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Without a state file the in-memory store opens at once, so the actions work without loadState;
// with one, _store stays null until loadState succeeds.
AuthnService::AuthnService(AuthnConfig config) : _config(std::move(config)) {
    if (_config.stateFile.isEmpty()) {
        QString error;
        _store = AuthnStore::open({}, &error, nullptr);
    }
}

AuthnService::~AuthnService() = default;

ApiReply AuthnService::unstored() {
    return {503,
            Json{{"ok", false}, {"error", "The service could not store this. Try again later."}}};
}

// Token, sign-in and request-window checks all read the time here, so a configured clock controls
// every expiry alike.
qint64 AuthnService::nowMillis() const {
    return (_config.clock ? *_config.clock : Clock::current()).nowMillis();
}

// Without a state file, this only reports whether the constructor's in-memory store opened.
// Otherwise the current store is destroyed first, which rolls back its uncommitted changes, and a
// failed open leaves _store null.
bool AuthnService::loadState(QString* error, QString* note) {
    if (_config.stateFile.isEmpty())
        return _store != nullptr;
    _store.reset();
    _store = AuthnStore::open(_config.stateFile, error, note);
    return _store != nullptr;
}

// Without a store there is nothing to wait for; otherwise the store also answers false when
// nothing the reply depends on is still waiting to be made durable.
bool AuthnService::whenStored(std::function<void(bool)> done) {
    return _store && _store->whenStored(std::move(done));
}

// Without a store nothing is waiting, so this counts as success.
bool AuthnService::commit() {
    return !_store || _store->commit();
}

// Needs an open store, so it is only called inside guarded actions. It skips when the last prune
// was under kPruneEveryMillis ago: after a prune at 50000, it skips at 100000 and runs at 110000.
// If the clock went back before the last prune, it runs at once. Tokens go as soon as they expire,
// challenges only kKeepEndedMillis after they expire.
void AuthnService::_prune() {
    const qint64 now = nowMillis();
    if (_prunedAtMillis && now >= *_prunedAtMillis && now - *_prunedAtMillis < kPruneEveryMillis)
        return;
    _store->removeExpired(now, now - kKeepEndedMillis);
    _prunedAtMillis = now;
}

// Checks run in a fixed order, each with its own status: body 400, missing device, ts or sig 400,
// unknown device 401, missing extra field 400, bad signature 403, stale ts 400. The signed text
// joins the action, the device, the extra fields in the given order and ts with '|', e.g.
// "respond|D|C|approve|42|T".
bool AuthnService::_verify(const QByteArray& body, const char* action, const QStringList& extraKeys,
                           DeviceRequest& request, ApiReply& reply) const {
    const std::optional<Json> object = parseRequestObject(body);
    if (!object) {
        reply = error(400, "The request body must be a JSON object.");
        return false;
    }
    request.body = *object;
    const auto device = stringField(*object, "device");
    const auto signature = stringField(*object, "sig");
    const auto ts = object->find("ts");
    if (!device || !signature || ts == object->end() || !ts->is_number_integer()) {
        reply = error(400, "The request needs \"device\", \"ts\" and \"sig\".");
        return false;
    }
    // Reading the device also touches its key, so the reply waits for any change to that device
    // that is not yet durable.
    const std::optional<DeviceRecord> record = _store->device(*device);
    if (!record) {
        reply = error(401, "This device is not paired.");
        return false;
    }
    request.device = *device;
    request.username = record->username;
    request.ts = ts->get<qint64>();
    QStringList fields{QString::fromLatin1(action), *device};
    for (const QString& key : extraKeys) {
        // An extra field that is absent or not a string fails the whole request; an empty string
        // passes.
        const auto value = stringField(*object, key.toUtf8().constData());
        if (!value) {
            reply = error(400, "A field of the request is missing or not text.");
            return false;
        }
        fields.append(*value);
    }
    // ts is signed as its decimal text, so the device must sign that same form.
    fields.append(QString::number(request.ts));
    if (!verify(record->publicKey, fields.join(QLatin1Char('|')), *signature)) {
        reply = error(403, "The request signature does not verify.");
        return false;
    }
    // Not 401: the device is fine, its clock is not. The Date header of this reply corrects it.
    if (std::abs(request.ts - nowMillis()) > _config.tsWindowMillis) {
        // With the default tsWindowMillis of 120000, a ts 120000 ms off passes and one 120001 ms
        // off fails.
        reply = error(400, "The request time is too far from the service's time.");
        return false;
    }
    return true;
}

// Pairing has no device yet, so nothing goes through _verify. The key must decode to 32 bytes and
// must have signed "pair|" + token. Only then is the token looked up; it must exist and not have
// expired. The token is consumed and the device stored under a fresh random id. These replies
// carry "ok".
ApiReply AuthnService::pair(const QByteArray& body) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        const std::optional<Json> object = parseRequestObject(body);
        if (!object)
            return {400, Json{{"ok", false}, {"error", "The request body must be a JSON object."}}};
        const auto token = stringField(*object, "token");
        const auto name = stringField(*object, "name");
        const auto publicKey = stringField(*object, "public_key");
        const auto signature = stringField(*object, "sig");
        if (!token || !name || !publicKey || !signature)
            return {400, Json{{"ok", false}, {"error", "The pairing request is incomplete."}}};
        const auto keyBytes = crypto::base64Decode(*publicKey);
        if (!keyBytes || keyBytes->size() != 32)
            return {400, Json{{"ok", false}, {"error", "The pairing request has no valid key."}}};
        // Proof that the device holds the private half of the key it registers.
        if (!verify(*publicKey, QStringLiteral("pair|") + *token, *signature))
            return {403,
                    Json{{"ok", false}, {"error", "The pairing request is not signed correctly."}}};
        // A token whose expiry equals the current time counts as expired.
        const std::optional<PairingToken> issued = store.token(*token);
        if (!issued || issued->expiresAtMillis <= nowMillis())
            return {400, Json{{"ok", false},
                              {"error", "This pairing code has expired or was already used."}}};
        _prune();
        store.removeToken(*token); // single use
        const QString device = randomId();
        // If this insert fails, _change rolls back the whole transaction, token removal included,
        // so the code can still be used.
        store.addDevice(device,
                        DeviceRecord{issued->username, name->left(100), *publicKey, nowMillis()});
        return {200, Json{{"ok", true},
                          {"device", device.toStdString()},
                          {"username", issued->username.toStdString()}}};
    });
}

// Lists this user's pending sign-ins that have not yet expired, the soonest expiry first. Any
// paired device of the user sees them, not only the one asking.
ApiReply AuthnService::pending(const QByteArray& body) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        DeviceRequest request;
        ApiReply reply;
        if (!_verify(body, "pending", {}, request, reply))
            return reply;
        const qint64 now = nowMillis();
        Json requests = Json::array();
        for (const auto& [id, challenge] :
             store.challengesOf(request.username, QStringLiteral("pending"), now)) {
            Json choices = Json::array();
            for (int choice : challenge.choices)
                choices.push_back(choice);
            requests.push_back({{"challenge", id.toStdString()},
                                {"agent", challenge.agent.toStdString()},
                                {"ip", challenge.ip.toStdString()},
                                {"choices", choices},
                                {"seconds_left", (challenge.expiresAtMillis - now) / 1000}});
        }
        return {200, Json{{"requests", requests}}};
    });
}

// Only an approve whose pick matches stores "approved". An approve with a wrong pick stores
// "denied", as a deny does. A sign-in past its keep period or belonging to another user gets 404;
// one that ended or expired gets 409.
ApiReply AuthnService::respond(const QByteArray& body) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        DeviceRequest request;
        ApiReply reply;
        if (!_verify(
                body, "respond",
                {QStringLiteral("challenge"), QStringLiteral("decision"), QStringLiteral("pick")},
                request, reply))
            return reply;
        // The dereferences hold because _verify already required these three fields as strings.
        const QString id = *stringField(request.body, "challenge");
        const QString decision = *stringField(request.body, "decision");
        const QString pick = *stringField(request.body, "pick");
        if (decision != QLatin1String("approve") && decision != QLatin1String("deny"))
            return error(400, "\"decision\" must be \"approve\" or \"deny\".");
        const std::optional<Challenge> found = store.challenge(id);
        const qint64 now = nowMillis();
        if (!found || found->expiresAtMillis + kKeepEndedMillis <= now ||
            found->username != request.username)
            return error(404, "There is no such sign-in for this account.");
        if (found->status != QLatin1String("pending") || found->expiresAtMillis <= now)
            return error(409, "This sign-in has already ended.");
        // The pick is compared as decimal text, so "042" does not match the number 42.
        const bool right =
            decision == QLatin1String("approve") && pick == QString::number(found->number);
        const QString status = right ? QStringLiteral("approved") : QStringLiteral("denied");
        _prune();
        store.setChallengeStatus(id, status);
        return {200, Json{{"status", status.toStdString()}}};
    });
}

// Removes only the device that asks; any other device of the same user stays paired.
ApiReply AuthnService::unpair(const QByteArray& body) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        DeviceRequest request;
        ApiReply reply;
        if (!_verify(body, "unpair", {}, request, reply))
            return reply;
        _prune();
        store.removeDevice(request.device);
        return {200, Json{{"ok", true}}};
    });
}

// The name is checked before guarded, so a bad name gets 400 even when no store is open.
ApiReply AuthnService::createPairingToken(const QString& username) {
    if (!isValidUsername(username))
        return error(400, "Give a user name of 1 to 64 characters.");
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        const QString token = randomId(24);
        _prune();
        store.addToken(token, {username, nowMillis() + _config.tokenLifetimeMillis});
        // expires_in is in whole seconds: the default 600000 ms gives 600.
        return {200, Json{{"token", token.toStdString()},
                          {"expires_in", _config.tokenLifetimeMillis / 1000}}};
    });
}

// Refuses with 404 when the user has no paired device. Otherwise it draws three distinct numbers
// from 10 to 99, picks one of them as the number the page shows, and stores the challenge as
// pending.
ApiReply AuthnService::startSignIn(const QString& username, const QString& agent,
                                   const QString& ip) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        if (!store.hasDeviceOf(username))
            return error(404, "This user has no paired phone.");
        Challenge challenge;
        challenge.username = username;
        challenge.agent = agent.left(200);
        challenge.ip = ip;
        // Three different two-digit numbers; the right one is any of them.
        while (challenge.choices.size() < 3) {
            const int number = 10 + randomBelow(90);
            if (!challenge.choices.contains(number))
                challenge.choices.append(number);
        }
        // randomBelow(3) gives index 0, 1 or 2, so any of the three choices can be the right one.
        challenge.number = challenge.choices.at(randomBelow(3));
        challenge.expiresAtMillis = nowMillis() + _config.signInLifetimeMillis;
        challenge.status = QStringLiteral("pending");
        const QString id = randomId();
        _prune();
        store.addChallenge(id, challenge);
        Json choices = Json::array();
        for (int choice : challenge.choices)
            choices.push_back(choice);
        return {200, Json{{"challenge", id.toStdString()},
                          {"number", challenge.number},
                          {"choices", choices},
                          {"seconds_left", _config.signInLifetimeMillis / 1000}}};
    });
}

// Changes nothing: a pending sign-in past its expiry reports "expired" while its stored status
// stays "pending". A sign-in can be read until kKeepEndedMillis after its expiry and is 404 after
// that. seconds_left never goes below 0.
ApiReply AuthnService::signInStatus(const QString& challengeId) {
    return guarded(_store.get(), [&](AuthnStore& store) -> ApiReply {
        const std::optional<Challenge> found = store.challenge(challengeId);
        const qint64 now = nowMillis();
        if (!found || found->expiresAtMillis + kKeepEndedMillis <= now)
            return error(404, "There is no such sign-in.");
        QString status = found->status;
        if (status == QLatin1String("pending") && found->expiresAtMillis <= now)
            status = QStringLiteral("expired");
        return {200,
                Json{{"status", status.toStdString()},
                     {"number", found->number},
                     {"seconds_left", std::max<qint64>(0, (found->expiresAtMillis - now) / 1000)}}};
    });
}

} // namespace keywell::service
