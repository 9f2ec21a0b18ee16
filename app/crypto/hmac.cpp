#include "crypto/hmac.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <stdexcept>

namespace keywell::crypto {

namespace {

// Looking the algorithm up in the provider is the expensive part of OpenSSL 3's one-shot HMAC();
// fetch it once for the whole process.
EVP_MAC* hmacAlgorithm() {
    static EVP_MAC* const mac = [] {
        EVP_MAC* fetched = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        if (!fetched)
            throw std::runtime_error("OpenSSL has no HMAC");
        return fetched;
    }();
    return mac;
}

const char* digestName(HmacHash hash) {
    switch (hash) {
    case HmacHash::Sha256:
        return "SHA256";
    case HmacHash::Sha512:
        return "SHA512";
    case HmacHash::Sha1:
        break;
    }
    return "SHA1";
}

[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("HMAC failed: ") + what);
}

} // namespace

struct Hmac::State {
    EVP_MAC_CTX* context = nullptr;
    ~State() { EVP_MAC_CTX_free(context); }
};

int hmacSize(HmacHash hash) {
    switch (hash) {
    case HmacHash::Sha256:
        return 32;
    case HmacHash::Sha512:
        return 64;
    case HmacHash::Sha1:
        break;
    }
    return 20;
}

Hmac::Hmac(HmacHash hash, QByteArrayView key) : _hash(hash), _state(std::make_unique<State>()) {
    _state->context = EVP_MAC_CTX_new(hmacAlgorithm());
    if (!_state->context)
        fail("no context");
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                                            const_cast<char*>(digestName(hash)), 0),
                           OSSL_PARAM_construct_end()};
    // A null key pointer means "keep the previous key" to OpenSSL, so the empty key needs a
    // non-null pointer.
    static const unsigned char emptyKey = 0;
    const auto* keyBytes =
        key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char*>(key.data());
    if (EVP_MAC_init(_state->context, keyBytes, static_cast<size_t>(key.size()), params) != 1)
        fail("key set-up");
}

Hmac::~Hmac() = default;
Hmac::Hmac(Hmac&&) noexcept = default;
Hmac& Hmac::operator=(Hmac&&) noexcept = default;

void Hmac::sign(QByteArrayView message, unsigned char* out) {
    EVP_MAC_CTX* context = _state->context;
    // A null key restarts from the cached key schedule instead of hashing the key again.
    size_t written = 0;
    if (EVP_MAC_init(context, nullptr, 0, nullptr) != 1 ||
        EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(message.data()),
                       static_cast<size_t>(message.size())) != 1 ||
        EVP_MAC_final(context, out, &written, static_cast<size_t>(size())) != 1 ||
        written != static_cast<size_t>(size()))
        fail("signing");
}

QByteArray Hmac::sign(QByteArrayView message) {
    QByteArray mac(size(), Qt::Uninitialized);
    sign(message, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

QByteArray hmac(HmacHash hash, QByteArrayView key, QByteArrayView message) {
    return Hmac(hash, key).sign(message);
}

} // namespace keywell::crypto
