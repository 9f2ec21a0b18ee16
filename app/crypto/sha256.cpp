/*
 * Hashes a byte view with OpenSSL's one-shot EVP_Digest into a 32-byte array.
 */
#include "crypto/sha256.h"

#include <openssl/evp.h>
#include <stdexcept>

namespace keywell::crypto {

QByteArray sha256(QByteArrayView bytes) {
    QByteArray digest(32, Qt::Uninitialized);
    unsigned int size = 0;
    // Both the return code and the written length are checked before the digest is handed back.
    if (EVP_Digest(bytes.data(), static_cast<size_t>(bytes.size()),
                   reinterpret_cast<unsigned char*>(digest.data()), &size, EVP_sha256(),
                   nullptr) != 1 ||
        size != 32)
        throw std::runtime_error("SHA-256 failed");
    return digest;
}

} // namespace keywell::crypto
