#include "store/vault.h"

#include "engine/clock.h"
#include "platform/secure_box.h"

#include "json/bounded_json.h"
#include <QCoroSignal>
#include <QDateTime>
#include <QSet>
#include <algorithm>
#include <charconv>
#include <exception>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace keywell {

Vault::Vault(QObject* parent) : QObject(parent), _box(SecureBox::instance()) {}

namespace {

// A JSON string as nlohmann's dump() writes it with ensure_ascii off: quote, backslash and control
// characters escaped, everything else (non-ASCII included) as itself.
void appendJsonString(std::string& out, const QString& text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                out += "\\u00";
                out += hex[(c >> 4) & 0xF];
                out += hex[c & 0xF];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendNumber(std::string& out, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(std::begin(digits), std::end(digits), value).ptr;
    out.append(digits, end);
}

} // namespace

QString Vault::encode(const QList<OtpAccount>& accounts) {
    // Written directly rather than through a JSON tree: a save of a thousand accounts then takes
    // a fraction of the time. The text is the compact dump() of the accounts' toJson() objects,
    // which the tests and the load fuzzer check.
    std::string out;
    out.reserve(static_cast<size_t>(accounts.size()) * 200 + 2);
    out += '[';
    for (qsizetype i = 0; i < accounts.size(); ++i) {
        const OtpAccount& account = accounts[i];
        if (i > 0)
            out += ',';
        out += "{\"id\":";
        appendJsonString(out, account.id);
        out += ",\"issuer\":";
        appendJsonString(out, account.issuer);
        out += ",\"label\":";
        appendJsonString(out, account.label);
        out += ",\"secret\":";
        appendJsonString(out, account.secret);
        out += ",\"algorithm\":";
        appendJsonString(out, account.algorithm);
        out += ",\"digits\":";
        appendNumber(out, account.digits);
        out += ",\"period\":";
        appendNumber(out, account.period);
        out += ",\"type\":";
        appendJsonString(out, account.type);
        out += ",\"counter\":";
        appendNumber(out, account.counter);
        out += '}';
    }
    out += ']';
    return QString::fromStdString(out);
}

QList<OtpAccount> Vault::decode(const QString& text) {
    // Nine members per account: room for far more accounts than anyone keeps, and a bound on
    // what a damaged or planted value can cost.
    static constexpr JsonLimits limits{
        .maxDepth = 128, .maxBytes = 256 * 1024 * 1024, .maxValues = 16'000'000};
    const QByteArray utf8 = text.toUtf8();
    std::optional<nlohmann::ordered_json> document = parseBoundedOrderedJson(
        std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())), limits);
    if (!document)
        throw std::runtime_error("the stored accounts are not JSON within the limits");
    if (!document->is_array())
        throw std::runtime_error("the stored accounts are not a JSON array");
    QList<OtpAccount> accounts;
    accounts.reserve(static_cast<qsizetype>(document->size()));
    // Many accounts share an issuer: each name is held once.
    QSet<QString> issuers;
    for (auto& element : *document) {
        if (element.is_object()) {
            accounts.append(OtpAccount::fromJson(element));
            QString& issuer = accounts.last().issuer;
            const auto known = issuers.constFind(issuer);
            if (known != issuers.constEnd())
                issuer = *known;
            else
                issuers.insert(issuer);
        }
        element = nullptr; // let go of each read element at once
    }
    return accounts;
}

QCoro::Task<void> Vault::load() {
    _loading = true;
    auto reading = _load();
    co_await reading;
#ifdef __GLIBC__
    // The read held several times the accounts' size in passing (the sealed value, its text and
    // its JSON tree): given back to the system, so that a large vault does not stay resident at
    // that peak for the whole run.
    malloc_trim(0);
#endif
    _loading = false;
    emit loadFinished();
    emit changed();
}

QCoro::Task<void> Vault::_untilLoaded() {
    // A change made while the stored list is still being read would be lost to the load, or
    // would overwrite the stored list with the new account alone.
    while (_loading) {
        auto finished = qCoro(this, &Vault::loadFinished);
        co_await std::move(finished);
    }
}

QCoro::Task<void> Vault::_load() {
    std::optional<QString> stored;
    QString failure;
    bool damaged = false;
    try {
        auto reading = _box.read(storageKey);
        stored = co_await reading;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
        const auto* boxError = dynamic_cast<const SecureBoxError*>(&error);
        damaged = boxError != nullptr && boxError->kind() == SecureBoxError::Kind::Unopenable;
    }
    _accounts.clear();
    _unreadableKey.clear();
    _loadError.clear();
    _saveRefusal.reset();
    _restoredCount = 0;
    _loadState = VaultLoadState::Loaded;

    if (damaged) {
        auto restoring = _restorePrevious();
        const bool restored = co_await restoring;
        if (restored) {
            _takeAsStored();
            co_return;
        }
    }

    if (!failure.isNull()) {
        // The value may still be there, sealed; writing now could destroy the only copy.
        _loadState = VaultLoadState::StoreUnavailable;
        _loadError = failure;
        _saveRefusal = QStringLiteral("the stored accounts could not be read, so they are not "
                                      "overwritten: ") +
                       failure;
        _takeAsStored();
        co_return;
    }
    if (stored) {
        bool readable = true;
        try {
            _accounts = decode(*stored);
        } catch (const std::exception& error) {
            readable = false;
            _loadError = QString::fromUtf8(error.what());
        }
        if (!readable) {
            _loadState = VaultLoadState::Unreadable;
            auto keepingAside = _keepAside(*stored);
            co_await keepingAside;
        }
    }
    _takeAsStored();
}

QCoro::Task<bool> Vault::_restorePrevious() {
    // The stored list fails its integrity check (a damaged file): the list of the write before
    // the latest one takes its place, when it opens and reads in full.
    QList<OtpAccount> accounts;
    try {
        auto reading = _box.readPrevious(storageKey);
        const std::optional<QString> previous = co_await reading;
        if (!previous)
            co_return false;
        accounts = decode(*previous);
        auto restoring = _box.restorePrevious(storageKey);
        co_await restoring;
    } catch (const std::exception&) {
        co_return false;
    }
    _accounts = std::move(accounts);
    _restoredCount = int(_accounts.size());
    _loadState = VaultLoadState::RestoredPrevious;
    co_return true;
}

QCoro::Task<void> Vault::_keepAside(QString value) {
    // Copy the value to a key of its own before "vault.v1" may be reused, so a later save cannot
    // replace the user's only copy. A copy that fails leaves the value where it is and refuses
    // every save until a later load succeeds.
    const QString stamp = QDateTime::fromMSecsSinceEpoch(Clock::current().nowMillis(), Qt::UTC)
                              .toString(QStringLiteral("yyyyMMdd'T'HHmmsszzz'Z'"));
    QString key = unreadablePrefix + stamp;
    QString failure;
    try {
        // A key already taken (two unreadable lists in the same millisecond) gets a number.
        for (int n = 2;; ++n) {
            auto probing = _box.read(key);
            const std::optional<QString> taken = co_await probing;
            if (!taken)
                break;
            key = unreadablePrefix + stamp + QLatin1Char('-') + QString::number(n);
        }
        auto copying = _box.write(key, value);
        co_await copying;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!failure.isNull()) {
        _unreadableKey = storageKey;
        _saveRefusal = QStringLiteral("the unreadable stored accounts could not be kept aside, so "
                                      "they are not overwritten: ") +
                       failure;
        co_return;
    }
    _unreadableKey = key;
    // The copy is safe; removing the original keeps the next start from copying it again. If the
    // removal fails, the next save simply replaces it.
    try {
        auto removing = _box.remove(storageKey);
        co_await removing;
    } catch (const std::exception&) {
    }
}

QCoro::Task<void> Vault::_save() {
    // The list as this save writes it; once written it is what storage holds.
    QList<OtpAccount> snapshot = _accounts;
    const QString text = encode(snapshot);
    const quint64 issued = ++_savesIssued;
    ++_savesInFlight;
    std::exception_ptr failure;
    try {
        if (_saveRefusal)
            throw SecureBoxError(_saveRefusal->toStdString());
        auto writing = _box.write(storageKey, text);
        co_await writing;
    } catch (...) {
        failure = std::current_exception();
    }
    --_savesInFlight;
    if (!failure && issued > _storedAt) {
        _stored = std::move(snapshot);
        _storedAt = issued;
    }
    if (failure)
        _unsavedInMemory = true;
    // A change that could not be written must not stay on screen as if it were kept (a renamed
    // account that comes back at restart, a counter-based code shown twice): once no write is
    // outstanding, the list returns to what storage holds. A later write that carried the change
    // did store it, so it stays then.
    if (_savesInFlight == 0 && _unsavedInMemory) {
        _unsavedInMemory = false;
        if (_accounts != _stored) {
            _accounts = _stored;
            emit changed();
        }
    }
    if (failure)
        std::rethrow_exception(failure);
    emit changed();
}

void Vault::_takeAsStored() {
    _stored = _accounts;
    _storedAt = _savesIssued;
    _unsavedInMemory = false;
}

bool Vault::contains(const OtpAccount& account) const {
    const QString fingerprint = account.fingerprint();
    return std::any_of(_accounts.cbegin(), _accounts.cend(), [&](const OtpAccount& existing) {
        return existing.fingerprint() == fingerprint;
    });
}

OtpAccount* Vault::_find(const QString& id) {
    for (OtpAccount& account : _accounts) {
        if (account.id == id)
            return &account;
    }
    return nullptr;
}

QCoro::Task<bool> Vault::add(OtpAccount account) {
    auto loading = _untilLoaded();
    co_await loading;
    if (contains(account))
        co_return false;
    _accounts.append(std::move(account));
    auto saving = _save();
    co_await saving;
    co_return true;
}

QCoro::Task<bool> Vault::putBack(OtpAccount account, int position) {
    auto loading = _untilLoaded();
    co_await loading;
    if (contains(account) || _find(account.id) != nullptr)
        co_return false;
    _accounts.insert(qBound(qsizetype(0), qsizetype(position), _accounts.size()),
                     std::move(account));
    auto saving = _save();
    co_await saving;
    co_return true;
}

QCoro::Task<std::pair<int, int>> Vault::addAll(QList<OtpAccount> accounts) {
    auto loading = _untilLoaded();
    co_await loading;
    QSet<QString> fingerprints;
    for (const OtpAccount& existing : _accounts)
        fingerprints.insert(existing.fingerprint());
    int added = 0;
    int present = 0;
    for (OtpAccount& account : accounts) {
        const QString fingerprint = account.fingerprint();
        if (fingerprints.contains(fingerprint)) {
            ++present;
            continue;
        }
        fingerprints.insert(fingerprint);
        _accounts.append(std::move(account));
        ++added;
    }
    if (added > 0) {
        auto saving = _save();
        co_await saving;
    }
    co_return std::pair{added, present};
}

QCoro::Task<void> Vault::remove(OtpAccount account) {
    auto loading = _untilLoaded();
    co_await loading;
    _accounts.removeIf([&](const OtpAccount& existing) { return existing.id == account.id; });
    auto saving = _save();
    co_await saving;
}

QCoro::Task<void> Vault::rename(OtpAccount account, QString issuer, QString label) {
    auto loading = _untilLoaded();
    co_await loading;
    if (OtpAccount* stored = _find(account.id)) {
        stored->issuer = issuer.trimmed();
        stored->label = label.trimmed();
    }
    auto saving = _save();
    co_await saving;
}

QCoro::Task<void> Vault::move(OtpAccount account, int delta) {
    auto loading = _untilLoaded();
    co_await loading;
    const auto found = std::find_if(_accounts.cbegin(), _accounts.cend(),
                                    [&](const OtpAccount& a) { return a.id == account.id; });
    if (found == _accounts.cend())
        co_return;
    const qsizetype from = found - _accounts.cbegin();
    const qsizetype to = from + delta;
    if (to < 0 || to >= _accounts.size())
        co_return;
    _accounts.move(from, to);
    auto saving = _save();
    co_await saving;
}

QCoro::Task<void> Vault::nextCounter(OtpAccount account) {
    auto loading = _untilLoaded();
    co_await loading;
    // A counter already at its largest value stays there rather than overflowing.
    OtpAccount* stored = _find(account.id);
    if (stored && stored->counter < std::numeric_limits<qint64>::max())
        stored->counter += 1;
    auto saving = _save();
    co_await saving;
}

QCoro::Task<void> Vault::wipe() {
    auto loading = _untilLoaded();
    co_await loading;
    _accounts.clear();
    _takeAsStored();
    auto removing = _box.remove(storageKey);
    co_await removing;
    // Everything stored is gone on purpose, so nothing is left to protect from a later save.
    _loadState = VaultLoadState::Loaded;
    _unreadableKey.clear();
    _loadError.clear();
    _saveRefusal.reset();
    emit changed();
}

} // namespace keywell
