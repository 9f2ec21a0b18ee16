/*
 * Builds Ed25519 keys from 32-byte raw seeds through OpenSSL's EVP key interface. It signs and
 * verifies with the one-shot digest-sign and digest-verify calls, which take no separate digest
 * for this algorithm. Each signing call rebuilds the private key from the seed, so the seed is all
 * a caller has to keep. Key pairs hold the seed as given next to the derived public key.
 */
#include "crypto/ed25519.h"

#include "crypto/random.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace keywell::crypto {

namespace {

constexpr int seedSize = 32;
constexpr int publicKeySize = 32;
constexpr int signatureSize = 64;

using PrivateKey = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using DigestContext = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

PrivateKey privateKeyFromSeed(const QByteArray& seed) {
    if (seed.size() != seedSize)
        throw std::invalid_argument("an Ed25519 seed has 32 bytes");
    // The seed is the raw private key of RFC 8032, and OpenSSL derives the rest of the key from
    // it.
    PrivateKey key(EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr, bytes(seed), seedSize),
                   &EVP_PKEY_free);
    if (!key)
        throw std::runtime_error("Ed25519 key creation failed");
    return key;
}

} // namespace

Ed25519KeyPair ed25519FromSeed(const QByteArray& seed) {
    PrivateKey key = privateKeyFromSeed(seed);
    QByteArray publicKey(publicKeySize, Qt::Uninitialized);
    size_t size = publicKeySize;
    // size is checked after the call too, so a key that reports another length throws instead of
    // returning a short array.
    if (EVP_PKEY_get_raw_public_key(key.get(), reinterpret_cast<unsigned char*>(publicKey.data()),
                                    &size) != 1 ||
        size != publicKeySize)
        throw std::runtime_error("Ed25519 public key derivation failed");
    return {seed, publicKey};
}

Ed25519KeyPair ed25519Generate() {
    return ed25519FromSeed(randomBytes(seedSize));
}

QByteArray ed25519Sign(const QByteArray& seed, const QByteArray& message) {
    PrivateKey key = privateKeyFromSeed(seed);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t size = signatureSize;
    // Ed25519 needs null digest and engine arguments here because it hashes the message itself in
    // a single pass.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                       bytes(message), static_cast<size_t>(message.size())) != 1 ||
        size != signatureSize)
        throw std::runtime_error("Ed25519 signing failed");
    return signature;
}

bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature) {
    // Lengths are checked first, so a wrong size gives a plain false without calling OpenSSL.
    if (publicKey.size() != publicKeySize || signature.size() != signatureSize)
        return false;
    // The PrivateKey alias only fixes the deleter; here it holds a public key built from raw
    // bytes.
    PrivateKey key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, bytes(publicKey), publicKeySize),
        &EVP_PKEY_free);
    DigestContext context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context ||
        EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return false;
    return EVP_DigestVerify(context.get(), bytes(signature), signatureSize, bytes(message),
                            static_cast<size_t>(message.size())) == 1;
}

} // namespace keywell::crypto
