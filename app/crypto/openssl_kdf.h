#pragma once

// One derivation through an OpenSSL KDF (PBKDF2, scrypt): the password and salt parameters,
// the call and the clean-up that every such derivation shares.

#include <QByteArray>
#include <initializer_list>
#include <openssl/types.h>

namespace keywell::crypto::detail {

// `length` bytes derived by `kdf` (fetched once by the caller; null when OpenSSL lacks it) from
// the password and salt and the algorithm's own `settings`. Throws std::runtime_error naming
// `algorithm` when it is unavailable or the derivation fails.
QByteArray deriveWithKdf(EVP_KDF* kdf, const char* algorithm, const QByteArray& password,
                         const QByteArray& salt, std::initializer_list<OSSL_PARAM> settings,
                         int length);

} // namespace keywell::crypto::detail
