#include "store/app_lock.h"

#include "crypto/base64.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"
#include "engine/clock.h"
#include "platform/secure_box.h"
#include "platform/system_biometric.h"

#include "json/bounded_json.h"
#include "json/whole_number.h"
#include <QStringList>
#include <algorithm>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

namespace keywell {

namespace {

constexpr int defaultAutoLockSeconds = 30;
constexpr int eraseAt = 10;
constexpr int longestBackoffSeconds = 600;

qint64 nowMillis() {
    return Clock::current().nowMillis();
}

// A stored "auto" value: whole seconds, any fraction dropped, held within int; anything that is
// not a number gives the default.
int readAutoLock(const nlohmann::json& value) {
    const std::optional<std::int64_t> seconds = jsonWholeNumber(value);
    if (!seconds)
        return defaultAutoLockSeconds;
    return static_cast<int>(std::clamp<std::int64_t>(*seconds, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
}

} // namespace

std::function<QCoro::Task<bool>()> AppLock::biometricAvailable = systemBiometricAvailable;
std::function<QCoro::Task<bool>(QString)> AppLock::biometricAuth = systemBiometricVerify;
std::function<void()> AppLock::biometricCancel = cancelSystemBiometric;

AppLock::AppLock(QObject* parent) : QObject(parent), _box(SecureBox::instance()) {}

int AppLock::backoffSeconds(int n) {
    if (n < 5)
        return 0;
    switch (n) {
    case 5:
        return 30;
    case 6:
        return 60;
    case 7:
        return 120;
    case 8:
        return 300;
    default:
        return longestBackoffSeconds;
    }
}

void AppLock::_readSettings(const std::optional<QString>& stored) {
    // A value that is not a JSON object (never written by this app) counts as no settings.
    nlohmann::json settings = nlohmann::json::object();
    if (stored) {
        const QByteArray utf8 = stored->toUtf8();
        auto parsed = parseBoundedJson(
            std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())),
            {.maxDepth = 16, .maxBytes = 64 * 1024, .maxValues = 1000});
        if (parsed && parsed->is_object())
            settings = std::move(*parsed);
    }
    const auto flag = [&](const char* name) {
        const auto found = settings.find(name);
        return found != settings.end() && found->is_boolean() && found->get<bool>();
    };
    _biometric = flag("biometric");
    _eraseAfter10 = flag("erase10");
    _hideCodes = flag("hide");
    const auto autoLock = settings.find("auto");
    _autoLockSeconds =
        autoLock == settings.end() ? defaultAutoLockSeconds : readAutoLock(*autoLock);
}

QCoro::Task<void> AppLock::load() {
    _storedFailedCount.reset();
    _untilStored.reset();
    std::optional<QString> pin;
    try {
        auto reading = _box.read(pinKey);
        pin = co_await reading;
    } catch (...) {
        // A PIN record that cannot be read may still exist: stay locked rather than offer PIN
        // setup, which would let anyone past the old PIN.
        _hasPin = true;
        _locked = true;
        throw;
    }
    _hasPin = pin.has_value();
    auto readingSettings = _box.read(settingsKey);
    const std::optional<QString> settings = co_await readingSettings;
    _readSettings(settings);

    auto readingFailed = _box.read(failedKey);
    const std::optional<QString> failed = co_await readingFailed;
    bool ok = false;
    const int count = failed ? failed->toInt(&ok) : 0;
    // A negative count was never written by this app; it would postpone the erase.
    _failedCount = ok && count > 0 ? count : 0;
    _storedFailedCount = _failedCount;

    _blockedUntil.reset();
    _blockEndsElapsed.reset();
    auto readingUntil = _box.read(untilKey);
    const std::optional<QString> until = co_await readingUntil;
    _untilStored = until.has_value();
    if (until) {
        const QDateTime parsed = QDateTime::fromString(*until, Qt::ISODateWithMs);
        if (parsed.isValid()) {
            _blockedUntil = parsed;
            // Only the wall clock spans a restart; what is left of the block is taken from it
            // once, held to the longest back-off (a clock set back, a value never written by
            // this app), and from then on counted on the elapsed clock.
            const qint64 left = std::clamp(parsed.toMSecsSinceEpoch() - nowMillis(), qint64(0),
                                           qint64(longestBackoffSeconds) * 1000);
            if (left > 0)
                _blockEndsElapsed = Clock::current().elapsedMillis() + left;
        }
    }
    _locked = _hasPin;
    emit changed();
}

int AppLock::secondsBlocked() const {
    if (!_blockEndsElapsed)
        return 0;
    // On the elapsed clock, which the user cannot set: a wall clock set forward does not end the
    // back-off, one set back does not lengthen it.
    const qint64 left = (*_blockEndsElapsed - Clock::current().elapsedMillis()) / 1000;
    return static_cast<int>(std::clamp(left, qint64(0), qint64(longestBackoffSeconds)));
}

QCoro::Task<PinResult> AppLock::tryPin(QString pin, std::function<QCoro::Task<void>()> onWipe) {
    // Each check sees the count and back-off that the checks before it left.
    auto entering = _pinChecks.enter();
    co_await entering;
    const SerialGate::Turn turn(_pinChecks);
    if (secondsBlocked() > 0)
        co_return PinResult::blocked;
    auto checking = _check(pin);
    const bool right = co_await checking;
    if (right) {
        _locked = false;
        const int storedCount = _failedCount;
        const std::optional<QDateTime> storedUntil = _blockedUntil;
        auto recording = _setFailed(0, 0);
        try {
            co_await recording;
        } catch (const std::exception&) {
            // The right PIN unlocks also where nothing can be written (a full disk, a read-only
            // data folder); the count stays what is stored, and the next right PIN resets it.
            _failedCount = storedCount;
            _blockedUntil = storedUntil;
        }
        emit changed();
        co_return PinResult::ok;
    }
    const int n = _failedCount < std::numeric_limits<int>::max() ? _failedCount + 1 : _failedCount;
    if (_eraseAfter10 && n >= eraseAt) {
        if (onWipe) {
            auto wiping = onWipe();
            co_await wiping;
        }
        auto erasing = _box.removeAll();
        co_await erasing;
        auto loading = load();
        co_await loading;
        co_return PinResult::wiped;
    }
    // The count and the back-off hold in memory even when they cannot be stored (a full disk):
    // refusing attempts is the safe side. The caller hears of the failure.
    auto recording = _setFailed(n, backoffSeconds(n));
    std::exception_ptr failure;
    try {
        co_await recording;
    } catch (...) {
        failure = std::current_exception();
    }
    emit changed();
    if (failure)
        std::rethrow_exception(failure);
    co_return PinResult::wrong;
}

QCoro::Task<QByteArray> AppLock::_hash(QString pin, QByteArray salt, int iterations) {
    auto deriving = crypto::pbkdf2Sha256Async(pin.toUtf8(), salt, iterations, 32);
    co_return co_await std::move(deriving);
}

QCoro::Task<bool> AppLock::_check(QString pin) {
    auto reading = _box.read(pinKey);
    const auto record = co_await reading;
    if (!record)
        co_return true;
    const QStringList fields = record->split(QLatin1Char('$'));
    if (fields.size() != 4)
        co_return false;
    // A record this app never wrote (count not a positive decimal number, salt or key not
    // Base64) matches no PIN, like a record of the wrong shape.
    bool ok = false;
    const int iterations = fields[1].toInt(&ok, 10);
    const auto salt = crypto::base64Decode(fields[2]);
    const auto stored = crypto::base64Decode(fields[3]);
    if (!ok || iterations < 1 || !salt || !stored)
        co_return false;
    auto hashing = _hash(pin, *salt, iterations);
    const QByteArray computed = co_await hashing;

    // No early exit: the time taken does not tell how much of the key matched.
    auto difference = static_cast<unsigned>(computed.size() ^ stored->size());
    const qsizetype shorter = std::min(computed.size(), stored->size());
    for (qsizetype i = 0; i < shorter; ++i)
        difference |= static_cast<unsigned char>(computed[i] ^ stored->at(i));
    co_return difference == 0;
}

QCoro::Task<void> AppLock::setPin(QString pin) {
    QByteArray salt;
    for (int i = 0; i < 16; ++i)
        salt.append(static_cast<char>(crypto::randomByte()));
    auto hashing = _hash(pin, salt, pinIterations);
    const QByteArray key = co_await hashing;
    auto writing =
        _box.write(pinKey, QStringLiteral("pbkdf2$%1$%2$%3")
                               .arg(pinIterations)
                               .arg(crypto::base64Encode(salt), crypto::base64Encode(key)));
    co_await writing;
    _hasPin = true;
    _locked = false;
    auto recording = _setFailed(0, 0);
    co_await recording;
    emit changed();
}

QCoro::Task<void> AppLock::_setFailed(int count, int blockSeconds) {
    _failedCount = count;
    _blockedUntil.reset();
    _blockEndsElapsed.reset();
    if (blockSeconds > 0) {
        _blockedUntil = QDateTime::fromMSecsSinceEpoch(nowMillis() + qint64(blockSeconds) * 1000);
        _blockEndsElapsed = Clock::current().elapsedMillis() + qint64(blockSeconds) * 1000;
    }
    // The block end first: if only one of the two can be written, the stored state errs on the
    // side of a back-off (a new block with the old count), never a higher count with no block.
    // What storage already holds is not written again: a right PIN with no wrong one before it
    // unlocks without touching the disk.
    if (_blockedUntil) {
        auto writingUntil =
            _box.write(untilKey, _blockedUntil->toLocalTime().toString(Qt::ISODateWithMs));
        co_await writingUntil;
        _untilStored = true;
    } else if (_untilStored != false) {
        auto removing = _box.remove(untilKey);
        co_await removing;
        _untilStored = false;
    }
    if (_storedFailedCount == count)
        co_return;
    auto writing = _box.write(failedKey, QString::number(count));
    co_await writing;
    _storedFailedCount = count;
}

QCoro::Task<void> AppLock::saveSettings(LockSettingsChange change) {
    const int autoLockSeconds = change.autoLockSeconds.value_or(_autoLockSeconds);
    const bool biometric = change.biometric.value_or(_biometric);
    const bool eraseAfter10 = change.eraseAfter10.value_or(_eraseAfter10);
    const bool hideCodes = change.hideCodes.value_or(_hideCodes);
    nlohmann::ordered_json settings;
    settings["biometric"] = biometric;
    settings["erase10"] = eraseAfter10;
    settings["hide"] = hideCodes;
    settings["auto"] = autoLockSeconds;
    // Taken into use once stored: a setting that could not be written is not in force either.
    auto writing = _box.write(settingsKey, QString::fromStdString(settings.dump()));
    co_await writing;
    _autoLockSeconds = autoLockSeconds;
    _biometric = biometric;
    _eraseAfter10 = eraseAfter10;
    _hideCodes = hideCodes;
    emit changed();
}

void AppLock::lockNow() {
    if (!_hasPin || _locked)
        return;
    _locked = true;
    emit changed();
}

void AppLock::paused() {
    // Time away is measured on the elapsed clock: setting the wall clock back while away must
    // not shorten it.
    _pausedAtMillis = Clock::current().elapsedMillis();
}

void AppLock::resumed() {
    const auto pausedAt = std::exchange(_pausedAtMillis, std::nullopt);
    if (!_hasPin || !pausedAt)
        return;
    const qint64 awaySeconds = (Clock::current().elapsedMillis() - *pausedAt) / 1000;
    if (awaySeconds >= _autoLockSeconds && !_locked) {
        _locked = true;
        emit changed();
    }
}

QCoro::Task<bool> AppLock::unlockWithBiometric(QString reason) {
    if (!_biometric || secondsBlocked() > 0)
        co_return false;
    bool allowed = false;
    try {
        if (biometricAuth) {
            auto asking = biometricAuth(reason);
            allowed = co_await asking;
        }
    } catch (const std::exception&) {
        allowed = false;
    }
    if (allowed && _locked) {
        _locked = false;
        emit changed();
    }
    co_return allowed;
}

} // namespace keywell
