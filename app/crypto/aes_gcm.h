#pragma once

#include <QByteArray>
#include <optional>

namespace keywell::crypto {

struct Sealed {
    QByteArray ciphertext; // as long as the plaintext
    QByteArray tag;        // 16 bytes
};

// AES-256-GCM with no associated data unless given. key: 32 bytes; nonce: 12 bytes.
// Throws std::invalid_argument on a key or nonce of the wrong size.
Sealed aesGcmSeal(const QByteArray& key, const QByteArray& nonce, const QByteArray& plaintext,
                  const QByteArray& associatedData = {});
// None when the tag does not verify (wrong key, altered data, nonce, tag or associated data).
std::optional<QByteArray> aesGcmOpen(const QByteArray& key, const QByteArray& nonce,
                                     const QByteArray& ciphertext, const QByteArray& tag,
                                     const QByteArray& associatedData = {});

} // namespace keywell::crypto
