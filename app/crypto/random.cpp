/*
 * Fills byte arrays from OpenSSL's RAND_bytes and turns any failure into an exception.
 */
#include "crypto/random.h"

#include <openssl/rand.h>
#include <stdexcept>

namespace keywell::crypto {

QByteArray randomBytes(int count) {
    QByteArray bytes(count, Qt::Uninitialized);
    if (count > 0 && RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), count) != 1) {
        throw std::runtime_error("secure random source failed");
    }
    return bytes;
}

int randomByte() {
    // Goes through unsigned char, so a byte such as 0xFF yields 255, not -1.
    return static_cast<unsigned char>(randomBytes(1).at(0));
}

} // namespace keywell::crypto
