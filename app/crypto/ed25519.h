#pragma once

#include <QByteArray>

namespace keywell::crypto {

struct Ed25519KeyPair {
    QByteArray seed;      // 32-byte private seed
    QByteArray publicKey; // 32 bytes
};

// A key pair from a 32-byte seed (RFC 8032). Throws std::invalid_argument for another length.
Ed25519KeyPair ed25519FromSeed(const QByteArray& seed);
// A fresh key pair from the secure random source.
Ed25519KeyPair ed25519Generate();
// 64-byte signature of message under the seed's private key.
QByteArray ed25519Sign(const QByteArray& seed, const QByteArray& message);
// False for a bad signature, a wrong key or malformed input; never throws.
bool ed25519Verify(const QByteArray& publicKey, const QByteArray& message,
                   const QByteArray& signature);

} // namespace keywell::crypto
