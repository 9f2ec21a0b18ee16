/*
 * Wraps OpenSSL's EVP cipher interface for AES-256-CBC with its default PKCS#7 padding, using one
 * helper for both directions. A key or iv of the wrong size throws. A failed update or final step
 * returns none, which aesCbcOpen passes on and aesCbcSeal turns into an exception.
 */
#include "crypto/aes_cbc.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace keywell::crypto {

namespace {

struct ContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::optional<QByteArray> run(bool encrypt, const QByteArray& key, const QByteArray& iv,
                              const QByteArray& input) {
    if (key.size() != 32)
        throw std::invalid_argument("AES-256-CBC needs a 32-byte key");
    if (iv.size() != 16)
        throw std::invalid_argument("AES-256-CBC needs a 16-byte iv");
    std::unique_ptr<EVP_CIPHER_CTX, ContextFree> context(EVP_CIPHER_CTX_new());
    if (!context)
        throw std::runtime_error("AES context allocation failed");
    const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* ivBytes = reinterpret_cast<const unsigned char*>(iv.constData());
    if (EVP_CipherInit_ex(context.get(), EVP_aes_256_cbc(), nullptr, keyBytes, ivBytes,
                          encrypt ? 1 : 0) != 1)
        throw std::runtime_error("AES-256-CBC set-up failed");
    // The extra block leaves room for the padding that encryption adds, so 32 bytes of plaintext
    // become 48. Decryption writes no more than its input, and the truncate below keeps only what
    // was written.
    QByteArray output(input.size() + 16, Qt::Uninitialized);
    int written = 0;
    int last = 0;
    auto* out = reinterpret_cast<unsigned char*>(output.data());
    if (EVP_CipherUpdate(context.get(), out, &written,
                         reinterpret_cast<const unsigned char*>(input.constData()),
                         static_cast<int>(input.size())) != 1)
        return std::nullopt;
    // When decrypting, this step checks the padding, so a wrong key usually fails here and yields
    // none.
    if (EVP_CipherFinal_ex(context.get(), out + written, &last) != 1)
        return std::nullopt;
    output.truncate(written + last);
    return output;
}

} // namespace

std::optional<QByteArray> aesCbcOpen(const QByteArray& key, const QByteArray& iv,
                                     const QByteArray& ciphertext) {
    // Input that is empty or not whole blocks, such as 20 bytes, cannot decrypt. The key and iv
    // are still checked, so a size error throws just as it would with good input.
    if (ciphertext.isEmpty() || ciphertext.size() % 16 != 0) {
        if (key.size() != 32 || iv.size() != 16)
            throw std::invalid_argument("AES-256-CBC needs a 32-byte key and a 16-byte iv");
        return std::nullopt;
    }
    return run(false, key, iv, ciphertext);
}

QByteArray aesCbcSeal(const QByteArray& key, const QByteArray& iv, const QByteArray& plaintext) {
    std::optional<QByteArray> sealed = run(true, key, iv, plaintext);
    if (!sealed)
        throw std::runtime_error("AES-256-CBC sealing failed");
    return *sealed;
}

} // namespace keywell::crypto
