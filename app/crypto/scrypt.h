#pragma once

#include <QByteArray>

namespace keywell::crypto {

// scrypt (RFC 7914) through OpenSSL. n must be a power of two above 1. Throws
// std::invalid_argument for parameters outside what OpenSSL accepts or beyond `maxMemoryBytes`
// (128 * n * r bytes are needed), std::runtime_error when OpenSSL fails.
QByteArray scrypt(const QByteArray& password, const QByteArray& salt, quint64 n, quint32 r,
                  quint32 p, int length, quint64 maxMemoryBytes = quint64(256) << 20);

} // namespace keywell::crypto
