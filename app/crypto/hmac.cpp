// The keyed HMAC state uses OpenSSL's low-level digest contexts, which OpenSSL 3 marks deprecated
// but still ships with the same assembly (SHA extensions included). They are plain structs, so
// restarting from the hashed inner and outer pads is a copy; the EVP route allocates a provider
// context on every copy and is about twice as slow, which is the whole cost of a code.
#define OPENSSL_SUPPRESS_DEPRECATED

#include "crypto/hmac.h"

#include <array>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/sha.h>
#include <stdexcept>
#include <variant>

namespace keywell::crypto {

namespace {

// Every OpenSSL failure in this file ends here, as a runtime_error that names the stage that
// failed.
[[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("HMAC failed: ") + what);
}

// Looking the algorithm up in the provider is the expensive part of OpenSSL 3's one-shot HMAC();
// fetch it once for the whole process.
EVP_MAC* hmacAlgorithm() {
    // A function-local static is initialised once, even when callers arrive at the same time. If
    // the fetch throws, the static stays uninitialised and the next call tries again.
    static EVP_MAC* const mac = [] {
        EVP_MAC* fetched = EVP_MAC_fetch(nullptr, OSSL_MAC_NAME_HMAC, nullptr);
        if (!fetched)
            fail("OpenSSL has no HMAC");
        return fetched;
    }();
    return mac;
}

// Any value other than SHA-256 or SHA-512 falls through to SHA-1, the same way hmacSize and the
// Hmac constructor handle it.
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

// These adapters give each digest the same static interface, so Pads can be written once. kBlock
// is the block size that sets the pad length: 64 bytes for SHA-1 and SHA-256, 128 for SHA-512.
struct Sha1 {
    using Context = SHA_CTX;
    static constexpr int kBlock = SHA_CBLOCK;
    static constexpr int kSize = SHA_DIGEST_LENGTH;
    static int init(Context* c) { return SHA1_Init(c); }
    static int update(Context* c, const void* data, size_t size) {
        return SHA1_Update(c, data, size);
    }
    static int final(unsigned char* out, Context* c) { return SHA1_Final(out, c); }
};

struct Sha256 {
    using Context = SHA256_CTX;
    static constexpr int kBlock = SHA256_CBLOCK;
    static constexpr int kSize = SHA256_DIGEST_LENGTH;
    static int init(Context* c) { return SHA256_Init(c); }
    static int update(Context* c, const void* data, size_t size) {
        return SHA256_Update(c, data, size);
    }
    static int final(unsigned char* out, Context* c) { return SHA256_Final(out, c); }
};

struct Sha512 {
    using Context = SHA512_CTX;
    static constexpr int kBlock = SHA512_CBLOCK;
    static constexpr int kSize = SHA512_DIGEST_LENGTH;
    static int init(Context* c) { return SHA512_Init(c); }
    static int update(Context* c, const void* data, size_t size) {
        return SHA512_Update(c, data, size);
    }
    static int final(unsigned char* out, Context* c) { return SHA512_Final(out, c); }
};

// RFC 2104 with the digests of the two padded keys computed once.
template <typename Digest> struct Pads {
    typename Digest::Context inner;
    typename Digest::Context outer;

    explicit Pads(QByteArrayView key) {
        // The block starts zero-filled, so a short key is padded with zeros up to the block size.
        std::array<unsigned char, Digest::kBlock> block{};
        // A key longer than a block is hashed first. For example, a 100-byte key under SHA-256
        // becomes its 32-byte digest, which is then zero-padded to 64.
        if (key.size() > Digest::kBlock) {
            typename Digest::Context c;
            if (Digest::init(&c) != 1 || Digest::update(&c, key.data(), key.size()) != 1 ||
                Digest::final(block.data(), &c) != 1)
                fail("key digest");
            OPENSSL_cleanse(&c, sizeof c);
        } else if (!key.isEmpty()) {
            std::copy(key.begin(), key.end(), block.begin());
        }
        std::array<unsigned char, Digest::kBlock> pad;
        // 0x36 and 0x5c are the inner and outer pad bytes of RFC 2104.
        for (int i = 0; i < Digest::kBlock; ++i)
            pad[i] = block[i] ^ 0x36;
        // Each context has absorbed one whole pad block, so every later message starts from this
        // saved state without touching the key again.
        if (Digest::init(&inner) != 1 || Digest::update(&inner, pad.data(), pad.size()) != 1)
            fail("inner pad");
        for (int i = 0; i < Digest::kBlock; ++i)
            pad[i] = block[i] ^ 0x5c;
        if (Digest::init(&outer) != 1 || Digest::update(&outer, pad.data(), pad.size()) != 1)
            fail("outer pad");
        // The raw key block and the pads are wiped, leaving only the digest contexts that the
        // destructor wipes.
        OPENSSL_cleanse(block.data(), block.size());
        OPENSSL_cleanse(pad.data(), pad.size());
    }
    ~Pads() {
        OPENSSL_cleanse(&inner, sizeof inner);
        OPENSSL_cleanse(&outer, sizeof outer);
    }
    // Copying is deleted because the contexts hold key-derived state that each destructor wipes.
    // Hmac reaches it only through a unique_ptr.
    Pads(const Pads&) = delete;
    Pads& operator=(const Pads&) = delete;

    void sign(QByteArrayView message, unsigned char* out) const {
        std::array<unsigned char, Digest::kSize> innerDigest;
        // Signing works on a copy, so inner and outer are never changed and one Pads can sign any
        // number of messages; that is why sign can be const.
        typename Digest::Context work = inner;
        if (Digest::update(&work, message.data(), message.size()) != 1 ||
            Digest::final(innerDigest.data(), &work) != 1)
            fail("inner digest");
        // The outer hash covers the inner digest, which gives H((K xor opad) || H((K xor ipad) ||
        // m)).
        work = outer;
        if (Digest::update(&work, innerDigest.data(), innerDigest.size()) != 1 ||
            Digest::final(out, &work) != 1)
            fail("outer digest");
        OPENSSL_cleanse(&work, sizeof work);
    }
};

} // namespace

// The variant fixes the digest once at construction, and sign dispatches through std::visit.
struct Hmac::State {
    std::variant<Pads<Sha1>, Pads<Sha256>, Pads<Sha512>> pads;

    template <typename Digest>
    State(std::in_place_type_t<Pads<Digest>> type, QByteArrayView key) : pads(type, key) {}
};

int hmacSize(HmacHash hash) {
    switch (hash) {
    case HmacHash::Sha256:
        return Sha256::kSize;
    case HmacHash::Sha512:
        return Sha512::kSize;
    case HmacHash::Sha1:
        break;
    }
    return Sha1::kSize;
}

// Any value other than SHA-256 or SHA-512 builds a SHA-1 state, matching hmacSize.
Hmac::Hmac(HmacHash hash, QByteArrayView key) : _hash(hash) {
    switch (hash) {
    case HmacHash::Sha256:
        _state = std::make_unique<State>(std::in_place_type<Pads<Sha256>>, key);
        return;
    case HmacHash::Sha512:
        _state = std::make_unique<State>(std::in_place_type<Pads<Sha512>>, key);
        return;
    case HmacHash::Sha1:
        break;
    }
    _state = std::make_unique<State>(std::in_place_type<Pads<Sha1>>, key);
}

Hmac::~Hmac() = default;
// A move hands over the state pointer. A moved-from Hmac has no state, so sign must not be called
// on it.
Hmac::Hmac(Hmac&&) noexcept = default;
Hmac& Hmac::operator=(Hmac&&) noexcept = default;

void Hmac::sign(QByteArrayView message, unsigned char* out) {
    std::visit([&](const auto& pads) { pads.sign(message, out); }, _state->pads);
}

QByteArray Hmac::sign(QByteArrayView message) {
    // The output is sized for the chosen digest and filled in place by the pointer overload.
    QByteArray mac(size(), Qt::Uninitialized);
    sign(message, reinterpret_cast<unsigned char*>(mac.data()));
    return mac;
}

// The one-shot path creates and frees a fresh EVP_MAC context on every call, while Hmac keeps its
// pads for repeated messages.
QByteArray hmac(HmacHash hash, QByteArrayView key, QByteArrayView message) {
    EVP_MAC_CTX* context = EVP_MAC_CTX_new(hmacAlgorithm());
    if (!context)
        fail("no context");
    // The digest is chosen by name when the context is initialised; the const_cast only matches
    // the parameter type.
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST,
                                                            const_cast<char*>(digestName(hash)), 0),
                           OSSL_PARAM_construct_end()};
    // A null key pointer means "no key" to OpenSSL, so the empty key needs a non-null pointer.
    static const unsigned char emptyKey = 0;
    const auto* keyBytes =
        key.isEmpty() ? &emptyKey : reinterpret_cast<const unsigned char*>(key.data());
    QByteArray mac(hmacSize(hash), Qt::Uninitialized);
    size_t written = 0;
    // The chain stops at the first call that fails, and a short write also counts as failure. In
    // either case the context is freed below before any throw.
    const bool ok = EVP_MAC_init(context, keyBytes, static_cast<size_t>(key.size()), params) == 1 &&
                    EVP_MAC_update(context, reinterpret_cast<const unsigned char*>(message.data()),
                                   static_cast<size_t>(message.size())) == 1 &&
                    EVP_MAC_final(context, reinterpret_cast<unsigned char*>(mac.data()), &written,
                                  static_cast<size_t>(mac.size())) == 1 &&
                    written == static_cast<size_t>(mac.size());
    EVP_MAC_CTX_free(context);
    if (!ok)
        fail("signing");
    return mac;
}

} // namespace keywell::crypto
