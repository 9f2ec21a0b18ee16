/*
 * Reads a PEM private key from memory with OpenSSL and returns its raw 32-byte seed when it is an
 * Ed25519 key. Every failure gives none instead of an exception, from a buffer OpenSSL cannot wrap
 * to a key of another type.
 */
#include "crypto/ed25519_pem.h"

#include <memory>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace keywell::crypto {

std::optional<QByteArray> ed25519SeedFromPem(const QByteArray& pem) {
    std::unique_ptr<BIO, decltype(&BIO_free)> input(
        BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())), &BIO_free);
    if (!input)
        return std::nullopt;
    // No pass-phrase callback that could prompt: an encrypted key simply does not load.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        PEM_read_bio_PrivateKey(
            input.get(), nullptr, [](char*, int, int, void*) { return 0; }, nullptr),
        &EVP_PKEY_free);
    // A valid key of another type, RSA for example, is rejected here.
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    QByteArray seed(32, Qt::Uninitialized);
    size_t size = 32;
    if (EVP_PKEY_get_raw_private_key(key.get(), reinterpret_cast<unsigned char*>(seed.data()),
                                     &size) != 1 ||
        size != 32)
        return std::nullopt;
    return seed;
}

} // namespace keywell::crypto
