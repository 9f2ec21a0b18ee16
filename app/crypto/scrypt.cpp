#include "crypto/scrypt.h"

#include "crypto/openssl_kdf.h"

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
    uint64_t cost = n;
    uint32_t blockSize = r;
    uint32_t parallel = p;
    // OpenSSL's own bound counts the p lanes too; ours above is the one that matters.
    uint64_t maxMemory = maxMemoryBytes * 2 + (quint64(p) * r * 128);
    return detail::deriveWithKdf(
        kdf, "scrypt", password, salt,
        {OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_N, &cost),
         OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_R, &blockSize),
         OSSL_PARAM_construct_uint32(OSSL_KDF_PARAM_SCRYPT_P, &parallel),
         OSSL_PARAM_construct_uint64(OSSL_KDF_PARAM_SCRYPT_MAXMEM, &maxMemory)},
        length);
}

} // namespace keywell::crypto
