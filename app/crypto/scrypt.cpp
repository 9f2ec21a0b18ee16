#include "crypto/scrypt.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <stdexcept>

namespace keywell::crypto {

QByteArray scrypt(const QByteArray& password, const QByteArray& salt, quint64 n, quint32 r,
                  quint32 p, int length, quint64 maxMemoryBytes) {
    if (n < 2 || (n & (n - 1)) != 0 || r < 1 || p < 1 || length < 1)
        throw std::invalid_argument("scrypt parameters out of range");
    // 128 * n * r bytes for the big array; checked without overflow.
    if (n > maxMemoryBytes / 128 / r)
        throw std::invalid_argument("scrypt parameters need too much memory");
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_SCRYPT, nullptr);
    if (kdf == nullptr)
        throw std::runtime_error("scrypt is not available in OpenSSL");
    EVP_KDF_CTX* context = EVP_KDF_CTX_new(kdf);
    if (context == nullptr)
        throw std::runtime_error("scrypt context allocation failed");
    static char empty = 0;
    uint64_t cost = n;
    uint32_t blockSize = r;
    uint32_t parallel = p;
    // OpenSSL's own bound counts the p lanes too; ours above is the one that matters.
    uint64_t maxMemory = maxMemoryBytes * 2 + (quint64(p) * r * 128);
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_PASSWORD,
                                          password.isEmpty() ? &empty
                                                             : const_cast<char*>(password.data()),
                                          static_cast<size_t>(password.size())),
        OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                          salt.isEmpty() ? &empty : const_cast<char*>(salt.data()),
                                          static_cast<size_t>(salt.size())),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &cost),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &blockSize),
        OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &parallel),
        OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory),
        OSSL_PARAM_construct_end(),
    };
    QByteArray key(length, Qt::Uninitialized);
    const int status = EVP_KDF_derive(context, reinterpret_cast<unsigned char*>(key.data()),
                                      static_cast<size_t>(length), params);
    EVP_KDF_CTX_free(context);
    if (status != 1)
        throw std::runtime_error("scrypt derivation failed");
    return key;
}

} // namespace keywell::crypto
