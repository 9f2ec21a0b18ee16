#pragma once

#include <QByteArray>
#include <optional>

namespace keywell::crypto {

// The 32-byte seed of an Ed25519 private key in PKCS#8 PEM form ("BEGIN PRIVATE KEY"), or none
// when the text holds no such key. Text before the PEM block is ignored.
std::optional<QByteArray> ed25519SeedFromPem(const QByteArray& pem);

} // namespace keywell::crypto
