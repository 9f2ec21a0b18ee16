/*
 * Wraps one OpenSSL EVP_KDF derivation: a context is made from the caller's fetched KDF, and the
 * password and salt go in ahead of the algorithm's own settings. The requested number of bytes
 * comes back, or a std::runtime_error naming the algorithm is thrown. The context is freed on
 * every path by a unique_ptr.
 */
#include "crypto/openssl_kdf.h"

#include <memory>
#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace keywell::crypto::detail {

namespace {

// Deleter, so the context is released by unique_ptr on both return and throw.
struct KdfContextFree {
    void operator()(EVP_KDF_CTX* context) const { EVP_KDF_CTX_free(context); }
};

// OpenSSL wants a non-null pointer even for an empty password or salt.
OSSL_PARAM octets(const char* name, const QByteArray& bytes) {
    // Static, so the pointer stays valid after this returns; the length passed is still zero.
    static char empty = 0;
    return OSSL_PARAM_construct_octet_string(
        name, bytes.isEmpty() ? &empty : const_cast<char*>(bytes.constData()),
        static_cast<size_t>(bytes.size()));
}

} // namespace

QByteArray deriveWithKdf(EVP_KDF* kdf, const char* algorithm, const QByteArray& password,
                         const QByteArray& salt, std::initializer_list<OSSL_PARAM> settings,
                         int length) {
    if (kdf == nullptr)
        throw std::runtime_error(std::string(algorithm) + " is not available in OpenSSL");
    const std::unique_ptr<EVP_KDF_CTX, KdfContextFree> context(EVP_KDF_CTX_new(kdf));
    if (!context)
        throw std::runtime_error(std::string(algorithm) + " context allocation failed");
    std::vector<OSSL_PARAM> params{octets(OSSL_KDF_PARAM_PASSWORD, password),
                                   octets(OSSL_KDF_PARAM_SALT, salt)};
    // The settings entries point at the caller's variables, which must live until this call
    // returns; the end marker closes the array OpenSSL reads.
    params.insert(params.end(), settings.begin(), settings.end());
    params.push_back(OSSL_PARAM_construct_end());
    QByteArray key(length, Qt::Uninitialized);
    if (EVP_KDF_derive(context.get(), reinterpret_cast<unsigned char*>(key.data()),
                       static_cast<size_t>(length), params.data()) != 1)
        throw std::runtime_error(std::string(algorithm) + " derivation failed");
    return key;
}

} // namespace keywell::crypto::detail
