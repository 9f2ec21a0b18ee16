#pragma once

#include <QByteArray>
#include <optional>

namespace keywell::crypto {

// AES-256-CBC with PKCS#7 padding, for other apps' older exports. key: 32 bytes; iv: 16 bytes.
// None when the padding does not check out (which a wrong key almost always gives) or the
// ciphertext is not whole blocks. Throws std::invalid_argument on a key or iv of the wrong size.
std::optional<QByteArray> aesCbcOpen(const QByteArray& key, const QByteArray& iv,
                                     const QByteArray& ciphertext);

// The sealing side, for tests and writers of such files.
QByteArray aesCbcSeal(const QByteArray& key, const QByteArray& iv, const QByteArray& plaintext);

} // namespace keywell::crypto
