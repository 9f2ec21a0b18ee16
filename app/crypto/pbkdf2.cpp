/*
 * Computes PBKDF2 over SHA-256 or SHA-1 through OpenSSL. Both public functions check their
 * arguments, then pass the iteration count, digest name and PKCS5 mode as settings to
 * deriveWithKdf along with the password and salt. The async form runs the SHA-256 derivation on
 * the QtConcurrent pool via runOffThread and hands its result or exception to the awaiting
 * coroutine.
 */
#include "crypto/pbkdf2.h"

#include "crypto/off_thread.h"
#include "crypto/openssl_kdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <stdexcept>
#include <string>

namespace keywell::crypto {

namespace {

// The KDF implementation is fetched once; EVP_KDF objects are thread-safe to share.
EVP_KDF* pbkdf2Kdf() {
    // A function-local static is initialised once, even under concurrent first calls; it stays
    // null when OpenSSL lacks PBKDF2, and deriveWithKdf then throws.
    static EVP_KDF* kdf = EVP_KDF_fetch(nullptr, OSSL_KDF_NAME_PBKDF2, nullptr);
    return kdf;
}

void checkArguments(int iterations, int length) {
    if (iterations < 1)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    if (length < 1)
        throw std::invalid_argument("PBKDF2 needs an output length of at least one byte");
}

QByteArray pbkdf2(const char* digestName, const QByteArray& password, const QByteArray& salt,
                  int iterations, int length) {
    checkArguments(iterations, length);
    // A writable copy, since the UTF-8 parameter takes a non-const pointer; the size 0 lets
    // OpenSSL measure the string itself.
    std::string digest(digestName);
    unsigned int rounds = static_cast<unsigned int>(iterations);
    // Mode 1 turns off the SP 800-132 lower bounds (salt, iterations, key length): callers choose
    // their parameters, and the bounds would refuse the published test vectors.
    int pkcs5Mode = 1;
    return detail::deriveWithKdf(
        pbkdf2Kdf(), "PBKDF2", password, salt,
        {OSSL_PARAM_construct_uint(OSSL_KDF_PARAM_ITER, &rounds),
         OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest.data(), 0),
         OSSL_PARAM_construct_int(OSSL_KDF_PARAM_PKCS5, &pkcs5Mode)},
        length);
}

} // namespace

QByteArray pbkdf2Sha256(const QByteArray& password, const QByteArray& salt, int iterations,
                        int length) {
    return pbkdf2("SHA256", password, salt, iterations, length);
}

QByteArray pbkdf2Sha1(const QByteArray& password, const QByteArray& salt, int iterations,
                      int length) {
    return pbkdf2("SHA1", password, salt, iterations, length);
}

QCoro::Task<QByteArray> pbkdf2Sha256Async(QByteArray password, QByteArray salt, int iterations,
                                          int length) {
    // Checked here so that bad arguments fail before any worker is started.
    checkArguments(iterations, length);
    // Captured by value, so the worker owns its copies of the password and salt.
    auto work = [password, salt, iterations, length] {
        return pbkdf2Sha256(password, salt, iterations, length);
    };
    QCoro::Task<QByteArray> task = detail::runOffThread<QByteArray>(std::move(work));
    co_return co_await std::move(task);
}

} // namespace keywell::crypto
