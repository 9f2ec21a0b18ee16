#pragma once

#include <QByteArrayView>
#include <QString>
#include <optional>

namespace keywell {

// Strict UTF-8 (RFC 3629): none for overlong forms, surrogates, code points past U+10FFFF and
// cut sequences, where QString::fromUtf8 would quietly put in replacement characters.
std::optional<QString> decodeUtf8Strict(QByteArrayView bytes);

} // namespace keywell
