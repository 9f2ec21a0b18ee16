/*
 * Keeps the device's pairings with the sign-in service and runs the signed exchanges with it:
 * pairing, polling for pending sign-ins, answering them and unpairing. Every exchange but pairing
 * is signed by _signed with the pairing's Ed25519 seed and sent by _post, which also hands the
 * response's Date header to _noteClock so later timestamps follow the service clock. Polls work on
 * a copy of the pairing list and compare _generation after each await, so a forget or wipe in
 * between drops their results. Answers are remembered in _answered for the run, which keeps an
 * answered request from coming back; pairings are stored as a JSON array in the secure box and the
 * clock offset in preferences.
 */
#include "store/approvals.h"

#include "crypto/base64.h"
#include "crypto/ed25519.h"
#include "engine/clock.h"
#include "platform/http_date_parse.h"
#include "platform/maker_web_service.h"
#include "platform/preferences.h"
#include "platform/secure_box.h"
#include "store/pair_link.h"

#include "json/bounded_json.h"
#include "json/whole_number.h"
#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace keywell {

namespace {

const QString kPairingsKey = QStringLiteral("pairings.v1");
const QString kClockOffsetKey = QStringLiteral("clock.offset");
// Each exchange, pairing included, gives up after this long, and a time-out reaches callers as no
// reply.
constexpr std::chrono::seconds kExchangeTimeout{15};

// The messages pair and respond return to their callers for display.
const QString kOffline = QStringLiteral("No internet — try again when online.");
const QString kNotAPairingCode = QStringLiteral("This is not a TAVERO pairing code.");
const QString kCouldNotPair = QStringLiteral("Could not pair this computer.");
const QString kApproved = QStringLiteral("Approved — the sign-in can continue.");
const QString kWrongNumber = QStringLiteral("Wrong number — that sign-in was blocked.");
const QString kDeclined = QStringLiteral("Declined — that sign-in was blocked.");
const QString kEnded = QStringLiteral("This request has already ended.");

// A JSON number made a whole number, truncated toward zero and kept within a sane range (a
// service can send 1e300); none for anything that is not a number.
std::optional<qint64> jsonInteger(const nlohmann::ordered_json& value) {
    const std::optional<std::int64_t> number = jsonWholeNumber(value);
    if (!number)
        return std::nullopt;
    // Clamping to about ±9e18 keeps every value inside the signed 64-bit range, whatever the
    // parser returns.
    constexpr std::int64_t sane = 9'000'000'000'000'000;
    return std::clamp(*number, -sane, sane);
}

} // namespace

Approvals::Approvals(SecureBox& box, Preferences& preferences, QObject* parent)
    : QObject(parent), _box(box), _preferences(preferences) {}

// Stops the poll timer so no tick can start a poll on an object being destroyed.
Approvals::~Approvals() {
    stop();
}

QString Approvals::lostNotice(const Pairing& pairing) const {
    return _lost.value(pairing.device);
}

QCoro::Task<void> Approvals::load() {
    // The QPointer becomes null if this object is destroyed during an await; each step after an
    // await checks it before touching members.
    QPointer<Approvals> self(this);
    std::optional<QString> stored;
    try {
        auto reading = _box.read(kPairingsKey);
        stored = co_await reading;
    } catch (const SecureBoxError&) {
        // An unreadable store must not stop the app from starting; it simply has no pairings.
    }
    if (!self)
        co_return;
    // The list is rebuilt from scratch, so a failed or missing read leaves no pairings rather than
    // old ones.
    _pairings.clear();
    if (stored) {
        // A handful of pairings; the limits only keep a damaged value from costing much.
        const QByteArray utf8 = stored->toUtf8();
        const auto list = parseBoundedOrderedJson(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            {.maxDepth = 16, .maxBytes = 4 * 1024 * 1024, .maxValues = 100'000});
        // A value that is not an array gives no pairings; inside an array, elements that are not
        // objects are skipped one by one.
        if (list && list->is_array()) {
            for (const auto& element : *list) {
                if (element.is_object())
                    _pairings.append(Pairing::fromJson(element));
            }
        }
    }
    // The offset is read even when the pairings could not be; none means the local clock is used
    // as it is.
    _clockOffset = _preferences.integer(kClockOffsetKey);
    emit changed();
}

void Approvals::start() {
    // Without pairings, or with a timer already running, nothing happens, so calling start after
    // each pair only starts polling the first time.
    if (_pairings.isEmpty() || _timer)
        return;
    _timer = new QTimer(this);
    _timer->setInterval(_pollInterval);
    // Polls are not serialised: each tick starts its own, and the last to finish wins.
    connect(_timer, &QTimer::timeout, this, [this] { refresh(); });
    _timer->start();
    // The first poll runs at once rather than one interval later.
    refresh();
}

void Approvals::stop() {
    if (_timer) {
        _timer->stop();
        // Deleting the timer makes the QPointer _timer null, which is what isPolling and start
        // test.
        delete _timer;
    }
}

qint64 Approvals::_ts() const {
    // Milliseconds on the service's clock: local time plus the learned offset in seconds, e.g.
    // local 1 000 000 ms with an offset of -5 gives 995 000.
    return Clock::current().nowMillis() + _clockOffset.value_or(0) * 1000;
}

// The signed message is action, device, extras and ts joined with '|', e.g. "pending|d1|5000";
// only device, ts and sig go into the envelope, so a caller passing extras must add the same
// values itself. None when the stored seed is not valid base64 or the signer rejects it.
std::optional<Approvals::Json> Approvals::_signed(const Pairing& pairing, const QString& action,
                                                  const QStringList& extras) const {
    const qint64 ts = _ts();
    QStringList fields{action, pairing.device};
    fields += extras;
    fields.append(QString::number(ts));
    const std::optional<QByteArray> seed = crypto::base64Decode(pairing.seed);
    if (!seed)
        return std::nullopt;
    QByteArray signature;
    try {
        signature = crypto::ed25519Sign(*seed, fields.join(QLatin1Char('|')).toUtf8());
    } catch (const std::invalid_argument&) {
        return std::nullopt; // a damaged seed signs nothing
    }
    Json envelope = Json::object();
    envelope["device"] = pairing.device.toStdString();
    envelope["ts"] = ts;
    envelope["sig"] = crypto::base64Encode(signature).toStdString();
    return envelope;
}

QCoro::Task<std::optional<Approvals::Json>> Approvals::_post(QString server, QString action,
                                                             Json body) {
    QPointer<Approvals> self(this);
    // Posts to <server>/api/v1/authn/<action>; the Date header is noted whenever a response
    // arrived, even if it carried no usable reply.
    auto posting = MakerWebService::post(server + QStringLiteral("/api/v1/authn/") + action,
                                         std::move(body), kExchangeTimeout);
    const WebPostResult result = co_await posting;
    if (!self)
        co_return std::nullopt;
    if (result.response)
        _noteClock(result.response->header(QByteArrayLiteral("date")));
    co_return result.reply;
}

void Approvals::_noteClock(const QByteArray& dateHeader) {
    if (dateHeader.isEmpty())
        return;
    const std::optional<QDateTime> serviceTime =
        HttpDateParse::tryParse(QString::fromLatin1(dateHeader));
    if (!serviceTime)
        return;
    // Integer division truncates toward zero: 2.9 s behind counts as -2, so the clocks agree.
    const qint64 offset = (serviceTime->toMSecsSinceEpoch() - Clock::current().nowMillis()) / 1000;
    // Worked numbers: service 10 s ahead gives 10, which is set and stored unless it is the
    // current offset; local 102.9 s against service 100 s gives -2, which clears a stored offset.
    // Other cases (the same offset again, or a small difference with nothing stored) change
    // nothing and emit nothing.
    if (std::abs(offset) >= 3 && offset != _clockOffset) {
        _clockOffset = offset;
        _preferences.setInteger(kClockOffsetKey, offset);
        emit changed();
    } else if (std::abs(offset) <= 2 && _clockOffset) {
        _clockOffset.reset();
        _preferences.remove(kClockOffsetKey);
        emit changed();
    }
}

// Writes the whole list and reports whether the box took it; changed is emitted either way, since
// _pairings has already changed in memory.
QCoro::Task<bool> Approvals::_save() {
    QPointer<Approvals> self(this);
    Json list = Json::array();
    for (const Pairing& pairing : _pairings)
        list.push_back(pairing.toJson());
    bool saved = true;
    try {
        auto writing = _box.write(kPairingsKey, QString::fromStdString(list.dump()));
        co_await writing;
    } catch (const std::exception&) {
        saved = false;
    }
    if (self)
        emit changed();
    co_return saved;
}

QList<SignInRequest> Approvals::_readRequests(const Pairing& pairing, const Json& reply) const {
    QList<SignInRequest> found;
    // Missing, null, or not a list at all: this pairing brings nothing to the poll.
    const auto list = reply.find("requests");
    if (list == reply.end() || !list->is_array())
        return found;
    // One local 'now' for the whole reply, so every request's expiry is measured from the same
    // moment.
    const qint64 now = Clock::current().nowMillis();
    for (const auto& element : *list) {
        // A malformed request is skipped alone; the others of the reply still count.
        if (std::optional<SignInRequest> request = _readRequest(pairing, element, now))
            found.append(std::move(*request));
    }
    return found;
}

std::optional<SignInRequest> Approvals::_readRequest(const Pairing& pairing, const Json& element,
                                                     qint64 now) const {
    if (!element.is_object())
        return std::nullopt;
    // A member that is absent or null counts as absent.
    const auto member = [&](const char* key) -> const Json* {
        const auto it = element.find(key);
        return it == element.end() || it->is_null() ? nullptr : &*it;
    };
    const auto text = [&](const char* key) {
        const Json* value = member(key);
        return value == nullptr ? QString() : jsonText(*value);
    };
    SignInRequest request;
    request.pairing = pairing;
    request.challenge = text("challenge");
    // A challenge answered during this run is dropped before anything else is read; a missing
    // challenge reads as an empty string.
    if (_answered.contains(request.challenge))
        return std::nullopt;
    request.agent = text("agent");
    request.ip = text("ip");
    // Choices may be absent, but when present every element must be a number: one bad element
    // discards the whole request rather than showing fewer choices.
    if (const Json* choices = member("choices")) {
        if (!choices->is_array())
            return std::nullopt;
        for (const auto& choice : *choices) {
            const std::optional<qint64> number = jsonInteger(choice);
            if (!number)
                return std::nullopt;
            request.choices.append(*number);
        }
    }
    qint64 secondsLeft = 0;
    if (const Json* seconds = member("seconds_left")) {
        const std::optional<qint64> number = jsonInteger(*seconds);
        if (!number)
            return std::nullopt;
        secondsLeft = std::clamp<qint64>(*number, -1'000'000, 1'000'000);
    }
    // Example: seconds_left 90 at now 1 000 000 ms gives 1 090 000; when seconds_left is missing
    // the request expires now. The ±1 000 000 s clamp keeps the multiplication far from overflow.
    request.expiresAtMillis = now + secondsLeft * 1000;
    return request;
}

QCoro::Task<void> Approvals::refresh() {
    QPointer<Approvals> self(this);
    // A wipe or a forget while this poll waits makes its answers stale: they may name pairings
    // that are gone.
    const quint64 generation = _generation;
    QList<SignInRequest> result;
    bool unreachable = false;
    // A copy, because pair or forget may change _pairings while this loop waits on the network.
    const QList<Pairing> pairings = _pairings;
    for (const Pairing& pairing : pairings) {
        const std::optional<Json> envelope = _signed(pairing, QStringLiteral("pending"), {});
        // A pairing whose seed cannot sign is skipped without counting as unreachable.
        if (!envelope)
            continue;
        auto posting = _post(pairing.server, QStringLiteral("pending"), *envelope);
        const std::optional<Json> reply = co_await posting;
        if (!self || _generation != generation)
            co_return;
        if (!reply) {
            unreachable = true;
            continue;
        }
        // A 401 marks the pairing lost but keeps it; none of its requests are read, and the poll
        // goes on with the next pairing.
        if (reply->value("_status", 0) == 401) {
            _lost.insert(pairing.device, QStringLiteral("This computer is no longer paired with ") +
                                             pairing.username + QLatin1Char('.'));
            continue;
        }
        // Any other reply, including other error statuses, clears the lost notice and is searched
        // for requests.
        _lost.remove(pairing.device);
        result += _readRequests(pairing, *reply);
    }
    // An answer may have arrived while this poll was under way; it never brings one back.
    result.removeIf([this](const SignInRequest& r) { return _answered.contains(r.challenge); });
    // The whole list is replaced, so requests the service no longer reports disappear, and the
    // unreachable flag reflects this poll alone.
    _requests = result;
    _unreachable = unreachable;
    emit changed();
}

QCoro::Task<std::optional<QString>> Approvals::pair(QString link, QString name) {
    QPointer<Approvals> self(this);
    const std::optional<PairLink> parsed = parsePairLink(link);
    if (!parsed)
        co_return kNotAPairingCode;
    // Only the public key and a signature over "pair|<token>" go to the service; the seed is kept
    // in the stored pairing.
    const crypto::Ed25519KeyPair keys = crypto::ed25519Generate();
    const QByteArray signature =
        crypto::ed25519Sign(keys.seed, (QStringLiteral("pair|") + parsed->token).toUtf8());
    Json body = Json::object();
    body["token"] = parsed->token.toStdString();
    body["name"] = name.toStdString();
    body["public_key"] = crypto::base64Encode(keys.publicKey).toStdString();
    body["sig"] = crypto::base64Encode(signature).toStdString();

    auto posting = _post(parsed->server, QStringLiteral("pair"), std::move(body));
    const std::optional<Json> reply = co_await posting;
    // Destroyed while waiting: nothing can be stored, so the pairing counts as failed.
    if (!self)
        co_return kCouldNotPair;
    if (!reply)
        co_return kOffline;
    const auto ok = reply->find("ok");
    // Anything but a literal true in "ok" is a failure; the service's own error text is passed on
    // when it gives one.
    if (ok == reply->end() || *ok != true) {
        const auto error = reply->find("error");
        if (error == reply->end() || error->is_null())
            co_return kCouldNotPair;
        co_return jsonText(*error);
    }
    const Pairing pairing{parsed->server, jsonText(reply->value("device", Json())),
                          jsonText(reply->value("username", Json())),
                          crypto::base64Encode(keys.seed)};
    if (pairing.device.isEmpty())
        co_return kCouldNotPair; // a pairing without a device id could never be used
    _pairings.append(pairing);
    auto saving = _save();
    const bool saved = co_await saving;
    if (!saved) {
        // Not stored means lost at the next start: undo it here and at the service rather than
        // report a pairing that will vanish.
        if (!self)
            co_return kCouldNotPair;
        auto forgetting = forget(pairing);
        co_await forgetting;
        co_return kCouldNotPair;
    }
    // Stored but destroyed afterwards: the pairing exists, so success is reported.
    if (!self)
        co_return std::nullopt;
    emit paired(pairing);
    auto pushing = setupPush();
    co_await pushing;
    // Polling starts only after the push hook; start does nothing if a timer already runs.
    if (self)
        start();
    co_return std::nullopt;
}

QCoro::Task<QString> Approvals::respond(SignInRequest request, bool approve,
                                        std::optional<qint64> pick) {
    QPointer<Approvals> self(this);
    const QString decision = approve ? QStringLiteral("approve") : QStringLiteral("deny");
    const QString pickText = pick ? QString::number(*pick) : QString();
    std::optional<Json> reply;
    // The pick is signed as text, empty when none, and the same three values are added to the
    // envelope so the signed fields can be rebuilt from it.
    if (std::optional<Json> envelope = _signed(request.pairing, QStringLiteral("respond"),
                                               {request.challenge, decision, pickText})) {
        (*envelope)["challenge"] = request.challenge.toStdString();
        (*envelope)["decision"] = decision.toStdString();
        (*envelope)["pick"] = pickText.toStdString();
        auto posting =
            _post(request.pairing.server, QStringLiteral("respond"), std::move(*envelope));
        reply = co_await posting;
        if (!self)
            co_return kOffline;
    }
    // The request leaves the list even when no answer was sent; not being in _answered, it comes
    // back with the next poll.
    _requests.removeIf([&](const SignInRequest& r) { return r.challenge == request.challenge; });
    // No reply covers both a seed that cannot sign and a failed post; both are reported as
    // offline.
    if (!reply) {
        emit changed();
        co_return kOffline;
    }
    QString outcome;
    // Without a "status" field, HTTP 409 reads as "ended" and anything else as "error"; every
    // outcome, errors included, is remembered so the request is never polled back this run.
    if (const auto status = reply->find("status"); status != reply->end())
        outcome = jsonText(*status);
    else
        outcome =
            reply->value("_status", 0) == 409 ? QStringLiteral("ended") : QStringLiteral("error");
    _answered.insert(request.challenge, outcome);
    emit changed();
    if (outcome == QLatin1String("approved"))
        co_return kApproved;
    // An approval the service denies is reported as a wrong number, a denial as declined; every
    // other outcome reads as ended.
    if (outcome == QLatin1String("denied"))
        co_return approve ? kWrongNumber : kDeclined;
    co_return kEnded;
}

QCoro::Task<void> Approvals::forget(Pairing pairing) {
    QPointer<Approvals> self(this);
    // Polls already under way may bring this pairing's requests back: their answers are dropped,
    // as are those of polls that start while the service is told.
    ++_generation;
    if (const std::optional<Json> envelope = _signed(pairing, QStringLiteral("unpair"), {})) {
        // The reply does not matter: the pairing goes locally in any case.
        auto posting = _post(pairing.server, QStringLiteral("unpair"), *envelope);
        co_await posting;
        if (!self)
            co_return;
    }
    ++_generation;
    _pairings.removeIf([&](const Pairing& p) { return p.device == pairing.device; });
    _lost.remove(pairing.device);
    if (_pairings.isEmpty())
        _unreachable = false; // nothing left to reach
    auto saving = _save();
    co_await saving;
    // Polling stops only once no pairing is left.
    if (self && _pairings.isEmpty())
        stop();
}

QCoro::Task<void> Approvals::wipe() {
    QPointer<Approvals> self(this);
    // Stopping first keeps a new tick from polling the list being cleared; _answered and the
    // stored clock offset are left as they are.
    stop();
    ++_generation;
    _pairings.clear();
    _requests.clear();
    _lost.clear();
    _unreachable = false;
    try {
        auto removing = _box.remove(kPairingsKey);
        co_await removing;
    } catch (const SecureBoxError&) {
        // The erase goes on: whatever the box could not delete, it can no longer be used here.
    }
    if (self)
        emit changed();
}

QCoro::Task<void> Approvals::setupPush() {
    co_return;
}

} // namespace keywell
