/*
 * Seals and opens AES-256-GCM through OpenSSL's EVP interface with the default 12-byte IV length.
 * Both directions feed the associated data first with a null output buffer, then the payload, and
 * only then deal with the tag. Sealing reads the 16-byte tag after the final step, while opening
 * sets the expected tag before it. A key or nonce of the wrong size throws, and so does an OpenSSL
 * failure before the tag check. Only a failed tag check returns none.
 */
#include "crypto/aes_gcm.h"

#include <memory>
#include <openssl/evp.h>
#include <stdexcept>

namespace keywell::crypto {

namespace {

constexpr int keySize = 32;
constexpr int nonceSize = 12;
constexpr int tagSize = 16;

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

CipherContext newContext() {
    CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context)
        throw std::runtime_error("AES-GCM context allocation failed");
    return context;
}

const unsigned char* bytes(const QByteArray& data) {
    return reinterpret_cast<const unsigned char*>(data.constData());
}

unsigned char* bytes(QByteArray& data) {
    return reinterpret_cast<unsigned char*>(data.data());
}

void checkKeyAndNonce(const QByteArray& key, const QByteArray& nonce) {
    if (key.size() != keySize)
        throw std::invalid_argument("AES-256-GCM needs a 32-byte key");
    if (nonce.size() != nonceSize)
        throw std::invalid_argument("AES-256-GCM needs a 12-byte nonce");
}

} // namespace

Sealed aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext,
                  const QByteArray& associatedData) {
    checkKeyAndNonce(key, nonce);
    CipherContext context = newContext();
    // GCM does no padding, so the ciphertext is exactly as long as the plaintext and the tag is
    // always 16 bytes.
    Sealed sealed{QByteArray(plaintext.size(), Qt::Uninitialized),
                  QByteArray(tagSize, Qt::Uninitialized)};
    int written = 0;
    bool ok = EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key),
                                 bytes(nonce)) == 1;
    // Empty inputs are skipped instead of being passed to OpenSSL. An empty plaintext still gets a
    // tag covering the associated data alone.
    if (ok && !associatedData.isEmpty())
        ok = EVP_EncryptUpdate(context.get(), nullptr, &written, bytes(associatedData),
                               static_cast<int>(associatedData.size())) == 1;
    if (ok && !plaintext.isEmpty())
        ok = EVP_EncryptUpdate(context.get(), bytes(sealed.ciphertext), &written, bytes(plaintext),
                               static_cast<int>(plaintext.size())) == 1;
    if (ok)
        ok = EVP_EncryptFinal_ex(context.get(), bytes(sealed.ciphertext) + plaintext.size(),
                                 &written) == 1;
    if (ok)
        ok = EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, tagSize, bytes(sealed.tag)) ==
             1;
    if (!ok)
        throw std::runtime_error("AES-GCM encryption failed");
    return sealed;
}

std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce,
                                     const QByteArray& ciphertext, const QByteArray& tag,
                                     const QByteArray& associatedData) {
    checkKeyAndNonce(key, nonce);
    // A short tag would let a forger guess fewer bits; only the full tag is accepted.
    if (tag.size() != tagSize)
        return std::nullopt;
    CipherContext context = newContext();
    // Only the update step fills this buffer. It is returned only after the final step below
    // accepts the tag.
    QByteArray plaintext(ciphertext.size(), Qt::Uninitialized);
    // The copy gives the control call a writable buffer, since it takes a non-const pointer.
    QByteArray expectedTag = tag;
    int written = 0;
    bool ok = EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key),
                                 bytes(nonce)) == 1;
    if (ok && !associatedData.isEmpty())
        ok = EVP_DecryptUpdate(context.get(), nullptr, &written, bytes(associatedData),
                               static_cast<int>(associatedData.size())) == 1;
    if (ok && !ciphertext.isEmpty())
        ok = EVP_DecryptUpdate(context.get(), bytes(plaintext), &written, bytes(ciphertext),
                               static_cast<int>(ciphertext.size())) == 1;
    if (ok)
        ok = EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, tagSize,
                                 bytes(expectedTag)) == 1;
    if (!ok)
        throw std::runtime_error("AES-GCM decryption failed");
    // The final step checks the tag; nothing of the plaintext is given out before it passes.
    if (EVP_DecryptFinal_ex(context.get(), bytes(plaintext) + ciphertext.size(), &written) != 1)
        return std::nullopt;
    return plaintext;
}

} // namespace keywell::crypto
