#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>

namespace keywell::crypto {

enum class HmacHash { Sha1, Sha256, Sha512 };

// Length in bytes of the MAC that the hash gives (20, 32 or 64).
int hmacSize(HmacHash hash);

// An HMAC bound to one key. The key schedule (the hashed inner and outer pads) is done once at
// construction and reused by every sign(), which is what makes many codes per key cheap.
// Not for use from two threads at once.
class Hmac {
public:
    // Any key length works, the empty key included. Throws std::runtime_error if OpenSSL fails.
    Hmac(HmacHash hash, QByteArrayView key);
    ~Hmac();
    Hmac(Hmac&&) noexcept;
    Hmac& operator=(Hmac&&) noexcept;
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    HmacHash hash() const { return _hash; }
    int size() const { return hmacSize(_hash); }
    // Writes the MAC of the message to out, which must hold size() bytes.
    void sign(QByteArrayView message, unsigned char* out);
    QByteArray sign(QByteArrayView message);

private:
    struct State;
    HmacHash _hash;
    std::unique_ptr<State> _state;
};

// One-off HMAC of a message under a key.
QByteArray hmac(HmacHash hash, QByteArrayView key, QByteArrayView message);

} // namespace keywell::crypto
